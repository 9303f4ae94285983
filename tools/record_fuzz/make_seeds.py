#!/usr/bin/env python3
"""Writes the seed corpora of the record decoders' fuzz entry points (tests/drivers/record_corpus).

Each seed is one selector byte (the decoder's parameters) followed by a payload: the layouts the driver
tests use, and hostile variants (cut short, unterminated, oversized counts)."""
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "drivers", "record_corpus")


def date(y=24, mo=3, d=5, h=14, mi=30, s=0):
    return bytes([y, mo, d, h, mi, s])


def header(points=3, channels=1):
    return date() + date(h=15) + struct.pack("<i", points) + bytes([channels])


def texts(*items):
    return b"".join(t.encode("latin-1") + b"\n" for t in items)


TERM = b"\xff" * 5


def floats(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def moisture(number, material=47):
    return struct.pack("<H", number) + date() + b"\xab" * 20 + floats(21.5, 40, 12.5, 3) + bytes([material]) + b";"


def calibration_v1():
    data = bytearray(74)
    data[0] = 0
    data[14] = 3
    for offset, value in ((2, 1.0), (9, 2.0), (18, 0.0), (22, 100.0), (26, 200.0), (44, 2.0), (48, -3.0),
                          (53, 1.0), (57, 50.0), (62, 100.0)):
        data[offset:offset + 4] = struct.pack("<f", value)
    return bytes(data)


def sensor(code, rate, entries=0):
    return bytes([code, rate, 0xAA, 0xAA, 0xAA, 0xAA, entries]) + bytes(12 * entries)


def logger_file(*parts):
    return bytes(5) + date(124) + b"".join(parts)


SEEDS = {
    "common_list": {
        "two_records": b"\0" + header(12, 2) + texts("\xb0C", "%", "In", "Out") + TERM + header(3, 0) + TERM,
        "short": b"\0" + bytes(21),
        "unended_text": b"\0" + header() + b"mV" + b"x" * 12,
        "cut_terminator": b"\0" + header() + texts("a", "b") + b"\xff\xff",
    },
    "force_gauge_list": {
        "first_generation": b"\1" + header(400, 1) + texts("kg", "Force") + bytes([16]) + TERM,
        "second_generation": b"\0" + header(9, 1) + texts("x", "Force;100Hz") + TERM,
        "unterminated": b"\1" + header(9, 1) + texts("kg", "F") + b"\x01\xff\xff\xff\xff",
    },
    "logger_list": {
        "three_files": b"\0" + struct.pack("<I", 36) + (date(124) + struct.pack("<I", 1200)) * 3,
        "empty": b"\1" + struct.pack("<I", 4),
        "count_beyond_entries": b"\0" + struct.pack("<I", 4294967295) + date(124) + struct.pack("<I", 35),
    },
    "moisture_entries": {
        "two_entries": b"\1" + moisture(1) + moisture(2, 7),
        "cut_entry": b"\0" + moisture(1)[:30],
    },
    "common_data": {
        "two_groups": b"\2" + date() + floats(1.5, -2.0) + date(mi=31) + floats(3.0, 3.4028234663852886e38),
        "lookalike_split": b"\2" + date() + floats(1.5) + bytes([16, 2, 3, 4, 5, 6]) + floats(7.0),
        "too_many_values": b"\1" + date() + floats(1, 2, 3),
        "cut_time": b"\2" + date() + floats(1) + bytes([24, 1]),
    },
    "fixed_data": {
        "three_channels": b"\x83" + date() + floats(3.4028234663852886e38, 2, 3) * 2,
        "cut_group": b"\3" + date() + floats(1, 2),
    },
    "force_gauge_data": {
        # selector: generation bit, point count 3 in bits 1-4
        "first_generation": bytes([1 | 3 << 1]) + calibration_v1() + floats(80, 150, 380),
        "first_one_breakpoint": bytes([1 | 2 << 1]) + bytes(14) + b"\x01" + bytes(15) + floats(0, 0, 0, 0) + floats(1, 2),
        "first_cut": bytes([1 | 3 << 1]) + calibration_v1()[:40],
        "second_generation": bytes([3 << 1]) + floats(98.1, 9.81, -1),
        "second_without_rate": bytes([0x20 | 1 << 1]) + floats(1),
    },
    "logger_blocks": {
        "compact": b"\1" + logger_file(sensor(2, 6), sensor(6, 10), b"\0", bytes([2, 0x15, 0, 0x88, 0x13, 0, 0]),
                                        bytes([6, 0, 0xFF, 0, 2, 0, 0, 0, 0]), b"\0"),
        "acceleration_only": b"\0" + logger_file(sensor(6, 4), b"\0", bytes([6, 0, 1, 0x80, 0xFF, 0, 1, 0, 0]), b"\0"),
        "unlisted_block": b"\1" + logger_file(sensor(3, 4), b"\0", bytes([2, 5, 0, 0, 0, 0, 0]), b"\0"),
        "entries_beyond": b"\1" + logger_file(bytes([2, 6, 0, 0, 0, 0, 3]) + bytes(12)),
        "unterminated_blocks": b"\1" + logger_file(sensor(2, 6), b"\0", bytes([2, 0x15, 0])),
        "other_sensor_on_acceleration_model": b"\0" + logger_file(sensor(2, 1), b"\0", bytes([2, 1, 0, 1, 0, 1, 0, 0, 0]), b"\0"),
    },
    "radiation_units": {
        "two_records": b"\0" + header() + texts("\xb5Sv/h", "mrem", "cpm") + TERM + header() + texts("a", "b", "cps") + TERM,
        "two_texts": b"\0" + header() + texts("a", "b"),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(ROOT, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
