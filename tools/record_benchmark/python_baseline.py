#!/usr/bin/env python3
"""The baseline of record_benchmark: the same record of points saved and read back with Python's own
json and sqlite3 modules, in a database set up as the application's (WAL journal, synchronous=FULL).
Prints one JSON line: seconds to save and to read back, and the peak memory over the built record."""
import datetime
import json
import os
import resource
import sqlite3
import sys
import time


def status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


def reset_peak():
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")


def build_record(count):
    start = datetime.datetime(2024, 5, 6, 7, 8, 9)
    points = []
    for i in range(count):
        moment = start + datetime.timedelta(microseconds=i * 2500)
        text = moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (moment.microsecond // 1000)
        if moment.microsecond % 1000:
            text += "%03d" % (moment.microsecond % 1000)
        points.append({"index": i + 1, "value": 12.5 + (i % 1000) / 7.0, "dateTime": text,
                       "highAccuracyTime": True, "error": 0})
    return {
        "uuid": "Halden Calder:HC-1:2024-05-06 07:08:09.000",
        "type": "record",
        "record": {"startOfRecord": "2024-05-06T07:08:09.000", "endOfRecord": points[-1]["dateTime"],
                   "numberOfPoints": count, "recordIndex": 0, "units": ["N"], "channelInfo": ["Force;400Hz"],
                   "sampleRateHz": 400, "numberOfChannels": 1},
        "channel": [{"unit": "N", "data": points, "channelType": {"channelNumber": "", "type": 21}}],
        "deviceModel": "Halden Calder",
        "deviceSerialNumber": "HC-1",
    }


def main():
    count = int(sys.argv[1])
    folder = sys.argv[2]
    record = build_record(count)
    path = os.path.join(folder, "python_baseline.sqlite3")
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA synchronous=FULL")
    db.execute("CREATE TABLE documents (collection TEXT NOT NULL, id TEXT NOT NULL, type TEXT, "
               "body TEXT NOT NULL, PRIMARY KEY (collection, id))")

    before = status_kib("VmRSS:")
    reset_peak()
    began = time.perf_counter()
    body = json.dumps(record, ensure_ascii=False, separators=(",", ":"))
    db.execute("BEGIN")
    db.execute("INSERT INTO documents VALUES (?, ?, ?, ?)", ("DataLogger", record["uuid"], "record", body))
    db.execute("COMMIT")
    saved = time.perf_counter() - began
    text_mib = len(body.encode()) / (1024 * 1024)
    save_peak = status_kib("VmHWM:") - before
    del body

    before = status_kib("VmRSS:")
    reset_peak()
    began = time.perf_counter()
    rows = db.execute("SELECT id, body FROM documents WHERE collection = ? AND type = ?",
                      ("DataLogger", "record")).fetchall()
    back = [json.loads(row[1]) for row in rows]
    read = time.perf_counter() - began
    read_peak = status_kib("VmHWM:") - before
    assert len(back[0]["channel"][0]["data"]) == count
    db.close()
    print(json.dumps({"save_s": saved, "read_s": read, "text_MiB": text_mib,
                      "save_peak_over_input_MiB": save_peak / 1024, "read_peak_over_input_MiB": read_peak / 1024}))


if __name__ == "__main__":
    main()
