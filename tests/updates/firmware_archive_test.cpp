// The firmware archive: the ELF section reader in both widths and byte orders and on lying files, the
// zip entry choice, the model check with its log lines, and archives that are malformed or too large.
#include <gtest/gtest.h>

#include <fstream>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/updates/elf_reader.h"
#include "app/updates/firmware_archive.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/test_helpers.h"
#include "tests/updates/failure_text.h"

namespace hc {
namespace {

using test::buildElf;
using test::ElfSectionSpec;
using test::failure;
using test::ZipEntrySpec;

Bytes text(const std::string& value) {
    return Bytes(value.begin(), value.end());
}

// Puts the model in .device_name with a closing zero, which must not count as part of the name
// when it is compared. Type 8 is the ELF type for a section that takes no room in the file.
Bytes modelImage(const std::string& model, bool wide = false, bool bigEndian = false) {
    Bytes terminated = text(model);
    terminated.push_back(0);
    return buildElf({{".text", test::pattern(64)}, {".bss", {}, 8}, {".device_name", terminated}}, wide,
                    bigEndian);
}

TEST(ElfReader, ReadsSectionNamesOffsetsAndSizesInEveryWidthAndByteOrder) {
    for (const bool wide : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "64" : "32") + (bigEndian ? " big" : " little"));
            const Bytes image = buildElf(
                {{".text", test::pattern(40, 1)}, {".bss", Bytes(16), 8}, {"fw.device_name", text("Riva")}},
                wide, bigEndian);
            const auto sections = readElfSections(image);
            // The three given sections, the empty section 0 that ELF requires and the name table
            // at the end.
            ASSERT_EQ(sections.size(), 5u);
            EXPECT_EQ(sections[0], (ElfSection{"", 0, 0, 0}));
            // Contents begin right after the ELF header, which has 52 bytes in a 32-bit file and
            // 64 in a 64-bit one. The .bss section reports 16 bytes but occupies none, so the
            // section after it has the same offset, contents + 40, and reading .bss must give
            // nothing rather than its neighbour's bytes.
            const std::size_t contents = wide ? 64 : 52;
            EXPECT_EQ(sections[1], (ElfSection{".text", 1, contents, 40}));
            EXPECT_EQ(sections[2], (ElfSection{".bss", 8, contents + 40, 16}));
            EXPECT_EQ(sections[3], (ElfSection{"fw.device_name", 1, contents + 40, 4}));
            EXPECT_EQ(sections[4].name, ".shstrtab");
            const auto bytes = elfSectionContents(image, sections[1]);
            EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), test::pattern(40, 1));
            EXPECT_TRUE(elfSectionContents(image, sections[2]).empty());
        }
    }
}

TEST(ElfReader, LyingOrTruncatedFilesFail) {
    const Bytes good = buildElf({{".device_name", text("Riva")}});
    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    };
    // The file ends with three 40-byte section headers: the empty one, .device_name and the name
    // table. So headers + 40 is the name offset of .device_name, and headers + 2 * 40 + 16 is the
    // file offset of the name table.
    const std::size_t headers = good.size() - 3 * 40;
    struct Case {
        const char* what;
        Bytes file;
    };
    // The fixed offsets are those of the 32-bit ELF header: 4 class, 5 byte order, 0x20 position
    // of the section headers, 0x2E size of one of them, 0x32 index of the name table. Two values
    // lie just outside their limits: 39 where 40 is needed, and index 3 where the sections are 0
    // to 2.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not ELF", with(0, {0x7F, 'E', 'L', 'G'})},
        {"unknown class", with(4, {3})},
        {"unknown byte order", with(5, {0})},
        {"cut in the header", Bytes(good.begin(), good.begin() + 30)},
        {"cut in the section headers", Bytes(good.begin(), good.end() - 30)},
        {"section headers beyond the file", with(0x20, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"header entries too small", with(0x2E, {39, 0})},
        {"name table index out of range", with(0x32, {3, 0})},
        {"name table beyond the file", with(headers + 2 * 40 + 16, {0xFF, 0xFF, 0, 0})},
        {"name outside the name table", with(headers + 40, {0xFF, 0, 0, 0})},
        {"name without its end",
         [&] {
             Bytes file = good;
             file[headers - 1] = 'x'; // the name table's last zero
             return file;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(readElfSections(c.file), Failure);
    }
    const auto sections = readElfSections(good);
    // The section is a plain value that a caller can change, so elfSectionContents must check it
    // against the image itself. First the size alone is too large, then the offset as well, with
    // more than 32 bits so that narrowing it would alter it.
    ElfSection lying = sections[1];
    lying.size = 1'000'000;
    EXPECT_THROW(elfSectionContents(good, lying), RangeError);
    lying.offset = 0xFFFFFFFFFFFFull;
    EXPECT_THROW(elfSectionContents(good, lying), RangeError);
}

// Gives each test its own log folder and a separate folder for archives. TearDown runs before the
// members are destroyed, so the log is reset while its folder still exists.
class FirmwareArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { createLogFile(logs.path()); }
    void TearDown() override { resetLogForTests(); }

    std::string log() const { return test::readFile(logs.path() / kLogFileName); }
    // The default name gives the same path each time, so a later call in one test replaces the
    // earlier archive.
    std::string archive(const std::vector<ZipEntrySpec>& entries, const std::string& name = "fw.zip") {
        const auto path = folder.path() / name;
        test::writeZip(path, entries);
        return path.string();
    }

    test::TempDir logs;
    test::TempDir folder;
};

TEST_F(FirmwareArchiveTest, TakesTheFirstFileWhoseFullNameEndsWithTheExtension) {
    // Archive order decides between the two app.elf entries. The directories are passed over
    // although their names end in .elf, and upper.ELF shows that case counts.
    const std::string path = archive({
        {"readme.txt", text("r")},
        {"image.elf", {}, ZipEntrySpec::directory},
        {"marked.elf", {}, ZipEntrySpec::directoryNoSlash},
        {"upper.ELF", text("upper")},
        {"release/app.elf", text("first")},
        {"app.elf", text("second")},
    });
    EXPECT_EQ(readZipFirmware(path, ".elf"), text("first"));
    EXPECT_NE(log().find("DEBUG: Reading zip firmware from path: " + path + " with extension: .elf\n"),
              std::string::npos);
    EXPECT_NE(log().find("DEBUG: Found file in zip: release/app.elf\n"), std::string::npos);
}

TEST_F(FirmwareArchiveTest, NoMatchingFileFails) {
    // Each extension has one near miss: a file that differs in case for .elf and a directory for
    // .dfu.
    const std::string path = archive({{"upper.ELF", text("x")}, {"dir.dfu", {}, ZipEntrySpec::directory}});
    EXPECT_EQ(failure([&] { readZipFirmware(path, ".elf"); }),
              "Exception: No valid files found in the zip archive.");
    EXPECT_EQ(failure([&] { readZipFirmware(path, ".dfu"); }),
              "Exception: No valid files found in the zip archive.");
    EXPECT_NE(log().find("ERROR: No valid files found in the zip archive: " + path + "\n"),
              std::string::npos);
}

TEST_F(FirmwareArchiveTest, ModelCheck) {
    const Bytes dfu = test::pattern(300, 9);
    struct Case {
        const char* what;
        Bytes image;
        std::optional<Bytes> result;
        const char* error;
    };
    // A null error means that the call returns: the .dfu bytes on a match, and no value when the
    // image has no model section at all. A section that is empty or not UTF-8 throws instead. The
    // mismatch lacks only the final +, so comparing just the beginning would let it through.
    const std::vector<Case> cases = {
        {"match", modelImage("Norvell-Riva 5+"), dfu, nullptr},
        {"match in a 64-bit big-endian image", modelImage("Norvell-Riva 5+", true, true), dfu, nullptr},
        {"mismatch", modelImage("Norvell-Riva 5"), std::nullopt,
         "Exception: Device model mismatch: expected Norvell-Riva 5+, found Norvell-Riva 5"},
        {"no model section", buildElf({{".text", test::pattern(8)}}), std::nullopt, nullptr},
        {"empty model section", buildElf({{".device_name", {}}}), std::nullopt,
         "Exception: The section .device_name is empty"},
        {"model text not UTF-8", buildElf({{".device_name", {'R', 0xFF, 0}}}), std::nullopt,
         "Exception: Invalid UTF-8 in the section .device_name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = archive({{"fw.elf", c.image}, {"fw.dfu", dfu}});
        if (c.error) {
            EXPECT_EQ(failure([&] { getDfuFirmware(path, "Norvell-Riva 5+"); }), c.error);
        } else {
            EXPECT_EQ(getDfuFirmware(path, "Norvell-Riva 5+"), c.result);
        }
    }
    // Read once after the loop, so the lines checked below come from different cases.
    const std::string lines = log();
    EXPECT_NE(lines.find("DEBUG: getDfuFirmware called with archive: "), std::string::npos);
    EXPECT_NE(lines.find(", deviceModel: Norvell-Riva 5+\n"), std::string::npos);
    EXPECT_NE(lines.find("DEBUG: found section .device_name: .device_name\n"), std::string::npos);
    // The match line is written before the comparison, so the mismatch writes it too.
    EXPECT_NE(lines.find("DEBUG: Device model matched: Norvell-Riva 5\n"), std::string::npos);
    EXPECT_NE(lines.find("ERROR: Device model mismatch: expected Norvell-Riva 5+, found Norvell-Riva 5\n"),
              std::string::npos);
}

TEST_F(FirmwareArchiveTest, MissingFilesAndMalformedArchivesFail) {
    const Bytes image = modelImage("Norvell-Riva 5+");
    // Whichever of the two files is absent, the text is the one readZipFirmware gives for an
    // extension without a match.
    EXPECT_EQ(failure([&] {
                  getDfuFirmware(archive({{"fw.elf", image}}), "Norvell-Riva 5+");
              }),
              "Exception: No valid files found in the zip archive.");
    EXPECT_EQ(failure([&] {
                  getDfuFirmware(archive({{"fw.dfu", Bytes(4)}}), "Norvell-Riva 5+");
              }),
              "Exception: No valid files found in the zip archive.");
    // Ten zero bytes are no ELF image, so this fails although both names are present. Here and
    // below some failure is required and its text is left open.
    EXPECT_NE(failure([&] {
                  getDfuFirmware(archive({{"fw.elf", Bytes(10)}, {"fw.dfu", Bytes(4)}}), "X");
              }),
              "no failure");

    const std::string good = archive({{"fw.elf", image}, {"fw.dfu", test::pattern(100)}});
    const std::string bytes = test::readFile(good);
    const auto cutPath = (folder.path() / "cut.zip").string();
    // A zip keeps its central directory at the end, so the first half has lost it although it
    // still begins like an archive.
    test::writeFile(cutPath, bytes.substr(0, bytes.size() / 2));
    EXPECT_NE(failure([&] { getDfuFirmware(cutPath, "Norvell-Riva 5+"); }), "no failure");
    const auto notZip = (folder.path() / "text.zip").string();
    test::writeFile(notZip, "not an archive");
    EXPECT_NE(failure([&] { readZipFirmware(notZip, ".elf"); }), "no failure");
    EXPECT_NE(failure([&] { readZipFirmware((folder.path() / "missing.zip").string(), ".elf"); }),
              "no failure");
}

// Stored entries keep their data as is, so sizes and data can be changed in place.
std::size_t findText(const std::string& bytes, const std::string& what, std::size_t from = 0) {
    const auto at = bytes.find(what, from);
    EXPECT_NE(at, std::string::npos) << what;
    return at;
}

// Zip stores its numbers in little-endian order, so the lowest byte goes first. The bytes are
// overwritten in place and later offsets stay valid.
void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
}

TEST_F(FirmwareArchiveTest, EntryClaimingMoreThanTheCapIsRefusedBeforeItIsRead) {
    const std::string path = archive({{"fw.dfu", test::pattern(64), ZipEntrySpec::file, true}});
    std::string bytes = test::readFile(path);
    // The uncompressed size stands at offset 22 of the local header and at 24 of the central one.
    // Both are changed alike, so the two records agree. The entry still holds 64 bytes, so the
    // 67108865 in the expected text, one over the cap, can come only from the claimed size.
    const std::size_t local = findText(bytes, std::string("PK\x03\x04", 4));
    const std::size_t central = findText(bytes, std::string("PK\x01\x02", 4));
    putU32(bytes, local + 22, static_cast<std::uint32_t>(kMaxFirmwareEntrySize + 1));
    putU32(bytes, central + 24, static_cast<std::uint32_t>(kMaxFirmwareEntrySize + 1));
    test::writeFile(path, bytes);
    EXPECT_EQ(failure([&] { readZipFirmware(path, ".dfu"); }),
              "Exception: The zip entry fw.dfu is too large: 67108865 bytes");
}

TEST_F(FirmwareArchiveTest, EntryWhoseDataDoesNotMatchItsChecksumFails) {
    const std::string path = archive({{"fw.dfu", test::pattern(64), ZipEntrySpec::file, true}});
    std::string bytes = test::readFile(path);
    const std::size_t local = findText(bytes, std::string("PK\x03\x04", 4));
    // The lengths of the name and the extra field are 16-bit numbers at 26 and 28, and the low
    // byte is enough for values under 256. The cast keeps a byte above 127 from turning negative.
    const std::size_t nameLength = static_cast<std::uint8_t>(bytes[local + 26]);
    const std::size_t extraLength = static_cast<std::uint8_t>(bytes[local + 28]);
    // The data follows the 30-byte header, the name and the extra field; for the 6 letters of
    // fw.dfu without an extra field that is local + 36. XOR with a nonzero value is sure to change
    // the byte, while the stored checksum stays as it was.
    bytes[local + 30 + nameLength + extraLength + 10] ^= 0x55;
    test::writeFile(path, bytes);
    EXPECT_NE(failure([&] { readZipFirmware(path, ".dfu"); }).find("Cannot read fw.dfu"), std::string::npos);
}

} // namespace
} // namespace hc
