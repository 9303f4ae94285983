/*
 * Takes firmware images out of a zip archive. readZipFirmware picks the first file entry with the
 * wanted ending and reads it whole into memory. getDfuFirmware uses it twice: first for the .elf
 * image, whose device name section must equal the wanted model, and only then for the .dfu file it
 * returns. The libzip handles sit in unique_ptr wrappers, so they are released when an exception
 * leaves a function too.
 */
#include "app/updates/firmware_archive.h"

#include <memory>
#include <sys/stat.h>
#include <zip.h>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/updates/elf_reader.h"
#include "app/updates/utf8_check.h"

namespace hc {
namespace {

constexpr std::uint32_t kDosDirectoryAttribute = 0x10;

// Discarding closes the archive without writing anything back, which suits one opened read-only.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

Archive openArchive(const std::string& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        // A failed open leaves only a code, so a temporary error object is needed to get its text.
        // The text is copied into a string before the object that owns it is released.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw AppException("Cannot open the zip archive " + path + ": " + text);
    }
    return Archive(archive);
}

// Looks for a directory in three ways: a trailing slash, the Unix mode in the upper 16 bits of the
// attributes, and the DOS directory bit. Unix attributes 0x41ED0000 give mode 0x41ED, octal
// 040755, a directory. If the attributes cannot be read, the entry counts as a file.
bool isDirectory(zip_t* archive, zip_uint64_t index, const std::string& name) {
    if (!name.empty() && name.back() == '/') {
        return true;
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    if (system == ZIP_OPSYS_UNIX && S_ISDIR(attributes >> 16)) {
        return true;
    }
    return (attributes & kDosDirectoryAttribute) != 0;
}

Bytes readEntry(zip_t* archive, zip_uint64_t index, const std::string& name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks in `valid` which fields it filled in, so a successful call alone does not prove
    // that the size is known.
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        throw AppException("Cannot read the size of " + name + ": " + zip_strerror(archive));
    }
    // Checked before the buffer is allocated, so an entry declaring an enormous size costs no
    // memory.
    if (stat.size > kMaxFirmwareEntrySize) {
        throw AppException("The zip entry " + name + " is too large: " + std::to_string(stat.size) +
                           " bytes");
    }
    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        throw AppException("Cannot open " + name + " in the zip archive: " + zip_strerror(archive));
    }
    Bytes content(static_cast<std::size_t>(stat.size));
    std::size_t done = 0;
    // One call may deliver fewer bytes than asked for, so reading goes on until the declared size
    // is reached. A count of zero before that means the data ended early.
    while (done < content.size()) {
        const zip_int64_t count = zip_fread(entry.get(), content.data() + done, content.size() - done);
        if (count <= 0) {
            throw AppException("Cannot read " + name + " from the zip archive: " +
                               (count < 0 ? std::string(zip_file_strerror(entry.get())) : "it ends early"));
        }
        done += static_cast<std::size_t>(count);
    }
    // The checksum is verified when the entry's end is reached.
    std::uint8_t extra = 0;
    // Zero is the only good answer: a further byte means the declared size was too small, and a
    // negative count reports an error such as a failed checksum.
    const zip_int64_t tail = zip_fread(entry.get(), &extra, 1);
    if (tail != 0) {
        throw AppException(
            "Cannot read " + name + " from the zip archive: " +
            (tail < 0 ? std::string(zip_file_strerror(entry.get())) : "it is longer than declared"));
    }
    return content;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

Bytes readZipFirmware(const std::string& archivePath, const std::string& extension) {
    logDebug("Reading zip firmware from path: " + archivePath + " with extension: " + extension);
    const Archive archive = openArchive(archivePath);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!rawName) {
            throw AppException("Cannot read an entry name of the zip archive: " +
                               std::string(zip_strerror(archive.get())));
        }
        const std::string name = rawName;
        // The ending is compared with case, so ".DFU" does not match ".dfu". The archive's order
        // decides between several candidates, as the first match is returned.
        if (isDirectory(archive.get(), index, name) || !endsWith(name, extension)) {
            continue;
        }
        logDebug("Found file in zip: " + name);
        return readEntry(archive.get(), index, name);
    }
    logError("No valid files found in the zip archive: " + archivePath);
    throw AppException("No valid files found in the zip archive.");
}

std::optional<Bytes> getDfuFirmware(const std::string& archivePath, const std::string& modelDisplayName) {
    logDebug("getDfuFirmware called with archive: " + archivePath + ", deviceModel: " + modelDisplayName);
    // Must stay alive until the model has been copied out, because the section contents below are
    // views into it.
    const Bytes image = readZipFirmware(archivePath, ".elf");
    const auto sections = readElfSections(image);
    const ElfSection* modelSection = nullptr;
    for (const auto& section : sections) {
        // Only the ending has to fit, so a section such as ".rodata.device_name" is found as well;
        // the first one in header order wins.
        if (endsWith(section.name, ".device_name")) {
            modelSection = &section;
            break;
        }
    }
    if (!modelSection) {
        // An image without a device name gives no value, which a caller can tell apart from a
        // wrong model, which throws.
        return std::nullopt;
    }
    logDebug("found section .device_name: " + modelSection->name);
    const auto contents = elfSectionContents(image, *modelSection);
    // Without this test the subtraction below would wrap around for an empty section.
    if (contents.empty()) {
        throw AppException("The section " + modelSection->name + " is empty");
    }
    // The last byte is the text's terminating zero.
    const auto textBytes = contents.first(contents.size() - 1);
    if (!isStrictUtf8(textBytes)) {
        throw AppException("Invalid UTF-8 in the section " + modelSection->name);
    }
    const std::string model(textBytes.begin(), textBytes.end());
    logDebug("Device model matched: " + model);
    // The match must be exact, byte for byte. Four section bytes "ABC" plus zero give the model
    // "ABC"; a second zero at the end would stay in the text and make it differ.
    if (model != modelDisplayName) {
        const std::string message =
            "Device model mismatch: expected " + modelDisplayName + ", found " + model;
        logError(message);
        throw AppException(message);
    }
    // Opens the archive a second time, and only once the model is confirmed, so a mismatch never
    // returns an image.
    return readZipFirmware(archivePath, ".dfu");
}

} // namespace hc
