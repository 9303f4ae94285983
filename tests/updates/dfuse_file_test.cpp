// The DfuSe file: its CRC, targets and elements with the console lines, and inputs that are cut short or
// claim more than they hold; the bootloader's flash layout text.
#include <gtest/gtest.h>

#include "app/updates/dfuse_file.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/updates/failure_text.h"

namespace hc {
namespace {

using test::buildDfuseFile;
using test::DfuseTargetSpec;
using test::pattern;

struct Parsed {
    std::vector<DfuseElement> elements;
    std::vector<std::string> lines;
};

// The callback appends to parsed.lines, so a test can check what was reported beside what was
// returned. When the parser throws, the lines gathered so far are lost with the local result, and
// tests of failures look at the exception alone.
Parsed parse(const Bytes& file) {
    Parsed parsed;
    parsed.elements = parseDfuseFile(file, [&](const std::string& line) { parsed.lines.push_back(line); });
    return parsed;
}

Bytes oneElementFile() {
    return buildDfuseFile({{0, "Internal Flash", {{0x08000000, pattern(16)}}}});
}

TEST(DfuCrc32, IsTheComplementOfTheOrdinaryCrc32) {
    const std::string check = "123456789";
    const Bytes bytes(check.begin(), check.end());
    // 0xCBF43926 is the well-known CRC-32 check value for this text, so the DFU form must give
    // 0x340BC6D9. For empty input the ordinary CRC is 0 and its complement has all bits set.
    EXPECT_EQ(dfuCrc32(bytes), ~0xCBF43926u);
    EXPECT_EQ(dfuCrc32({}), 0xFFFFFFFFu);
    const Bytes data = pattern(1000, 3);
    EXPECT_EQ(dfuCrc32(data), ~test::plainCrc32(data));
}

TEST(DfuseFile, AcceptsOnlyTheComplementOfTheCrc32AsStoredCrc) {
    const Bytes file = oneElementFile();
    // The stored CRC sits in the last 4 bytes and does not cover itself.
    const Bytes body(file.begin(), file.end() - 4);
    const std::uint32_t plain = test::plainCrc32(body);
    struct Case {
        const char* what;
        std::uint32_t stored;
        bool accepted;
    };
    for (const Case& c : {Case{"complement of CRC-32", ~plain, true}, Case{"plain CRC-32", plain, false},
                          Case{"off by one", ~plain ^ 1u, false}}) {
        SCOPED_TRACE(c.what);
        const auto parsed = parse(test::withStoredCrc(file, c.stored));
        // A wrong CRC does not throw: the parser returns no element and reports the mismatch as
        // its last line. Files that are broken in structure throw instead, as the tests below
        // expect.
        EXPECT_EQ(parsed.elements.size(), c.accepted ? 1u : 0u);
        const std::string crcError = "CRC ERROR: computed crc32 is 0x" + hexText(~plain);
        EXPECT_EQ(parsed.lines.back() == crcError, !c.accepted) << parsed.lines.back();
    }
}

TEST(DfuseFile, GivesTheElementsOfAllTargetsInFileOrderWithTheirConsoleLines) {
    const Bytes file =
        buildDfuseFile({{0, "ST...", {{0x08000000, pattern(16, 1)}, {0x08004000, pattern(5, 2)}}},
                        {1, "Option Bytes", {{0x1FFFC000, pattern(8, 3)}, {0x1FFFC010, pattern(2, 4)}}}},
                       {0x0200, 0xDF11, 0x0483, 0x011A});
    const auto parsed = parse(file);

    // The first field restarts at 0 in each target, so it does not identify an element across the
    // whole file.
    const std::vector<DfuseElement> expected = {{0, 0x08000000, 16, pattern(16, 1)},
                                                {1, 0x08004000, 5, pattern(5, 2)},
                                                {0, 0x1FFFC000, 8, pattern(8, 3)},
                                                {1, 0x1FFFC010, 2, pattern(2, 4)}};
    EXPECT_EQ(parsed.elements, expected);
    const std::uint32_t stored = ~test::plainCrc32(Bytes(file.begin(), file.end() - 4));
    // A target's size counts 8 bytes of address and length for each element besides its data: (8 +
    // 16) + (8 + 5) = 37 for the first target and (8 + 8) + (8 + 2) = 26 for the second. The usb
    // line prints its ids in hex without leading zeros, so vendor 0x0483 appears as 483.
    const std::vector<std::string> lines = {
        " Target 0, alt setting: 0, name: ST..., size: 37, elements: 2",
        "0, address: 0x8000000, size: 16",
        "1, address: 0x8004000, size: 5",
        " Target 1, alt setting: 1, name: Option Bytes, size: 26, elements: 2",
        "0, address: 0x1fffc000, size: 8",
        "1, address: 0x1fffc010, size: 2",
        "usb: 483:df11, device: 0x200, dfu: 0x11a, UFD, 16, 0x" + hexText(stored),
    };
    EXPECT_EQ(parsed.lines, lines);
}

TEST(DfuseFile, TargetWithoutTheNamedFlagHasAnEmptyName) {
    // The name field holds text, but the flag says the target has no name.
    Bytes file = buildDfuseFile({{0, "Ignored", {{0x08000000, pattern(4)}}}});
    // The file prefix takes 11 bytes, and the flag stands 7 bytes into the target, after the
    // 6-byte signature and the alt setting. The body has changed, so the CRC must be computed
    // again or the parse would return no element.
    file[11 + 7] = 0;
    file = test::withStoredCrc(file, ~test::plainCrc32(Bytes(file.begin(), file.end() - 4)));
    const auto parsed = parse(file);
    EXPECT_EQ(parsed.lines.front(), " Target 0, alt setting: 0, name: , size: 12, elements: 1");
    EXPECT_EQ(parsed.elements.size(), 1u);

    // The 0 is the target's position in the file, while the 2 comes from its alt setting field. A
    // target without elements is accepted and has size 0.
    const auto unnamed = parse(buildDfuseFile({{2, std::nullopt, {}}}));
    EXPECT_EQ(unnamed.lines.front(), " Target 0, alt setting: 2, name: , size: 0, elements: 0");
    EXPECT_TRUE(unnamed.elements.empty());
}

TEST(DfuseFile, NamedTargetWithMalformedUtf8Fails) {
    Bytes file = buildDfuseFile({{0, "Flash", {}}});
    // The name starts 11 bytes into the target, so this replaces the a of Flash. The CRC is left
    // stale, yet the error must come from the name, since a mere CRC mismatch returns an empty
    // list.
    file[11 + 11 + 2] = 0xC3; // a lead byte without its continuation
    EXPECT_THROW(parse(file), DfuFormatError);
}

// A file whose CRC is sound but which is not a DfuSe file is refused, whatever its bytes would write.
TEST(DfuseFile, ASoundCrcOverTheWrongKindOfFileIsRefused) {
    const Bytes good = oneElementFile();
    // Stores a CRC that matches the changed body, so that a refusal comes from the kind of file
    // and not from the checksum.
    const auto resealed = [](Bytes file) {
        return test::withStoredCrc(file, ~test::plainCrc32(Bytes(file.begin(), file.end() - 4)));
    };
    const auto replaced = [&](std::size_t at, std::string_view text) {
        Bytes file = good;
        std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return resealed(file);
    };
    // A DFU 1.0 file: the image as it is, then the suffix with bcdDFU 0x0100.
    Bytes plain = pattern(300);
    ByteWriter suffix;
    // The 16 suffix bytes in file order: device, product, vendor, DFU version, signature, suffix
    // length and room for the CRC, which resealed fills in below.
    suffix.u16le(0x2200).u16le(0xDF11).u16le(0x0483).u16le(0x0100).u8('U').u8('F').u8('D').u8(16).u32le(0);
    plain.insert(plain.end(), suffix.data().begin(), suffix.data().end());
    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    };
    // Offset 0 is the file signature, 11 the first target's, and size - 8 the suffix signature,
    // which the length byte and the 4-byte CRC follow.
    const std::vector<Case> cases = {
        {"prefix", replaced(0, "DfuSx"),
         "FormatException: Not a DfuSe file: the prefix signature is \"DfuSx\", not \"DfuSe\""},
        {"target", replaced(11, "Tarjet"),
         "FormatException: Not a DfuSe file: target 0's signature is \"Tarjet\", not \"Target\""},
        {"suffix", replaced(good.size() - 8, "DFU"),
         "FormatException: Not a DfuSe file: the suffix signature is \"DFU\", not \"UFD\""},
        {"plain DFU file", resealed(plain),
         "FormatException: A plain DFU file (bcdDFU 0x0100), not a DfuSe file: it does not say where in "
         "the flash its bytes belong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::failure([&] { parse(c.file); }), c.error);
    }
}

// Every field that claims more than the file holds: the parse fails with a RangeError and never reads past
// the input (the sanitizer builds would see it).
TEST(DfuseFile, TruncatedOrOversizedInputsFailCleanly) {
    const Bytes good = buildDfuseFile({{0, "Flash", {{0x08000000, pattern(32)}}}});
    auto cut = [&](std::size_t size) {
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // Writes a 32-bit field in little-endian order, as the format stores it. The CRC is not
    // renewed, so the RangeError has to arise while the fields are read.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        Bytes file = good;
        for (int i = 0; i < 4; ++i) {
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return file;
    };
    // The target's own prefix is 274 bytes long, with the target size at 266 and the element count
    // at 270. An element starts with a 4-byte address and a 4-byte size.
    const std::size_t target = 11;
    const std::size_t element = target + 274;
    struct Case {
        const char* what;
        Bytes file;
    };
    // The target holds 40 bytes, 8 of element header and 32 of data, so an element size of 33 is
    // one too many. The data starts at 293, so 0xFFFFFFF0 added to it in 32 bits would wrap to 277
    // and look valid. A second target would begin at the 16-byte suffix, far short of the 274
    // bytes it needs.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than a CRC", cut(3)},
        {"no target count", cut(10)},
        {"cut in the target prefix", cut(target + 100)},
        {"cut in the element data", cut(element + 20)},
        {"no suffix", cut(good.size() - 16)},
        {"cut in the suffix", cut(good.size() - 5)},
        {"more targets than present",
         [&] {
             Bytes file = good;
             file[10] = 2;
             return file;
         }()},
        {"target size beyond the file", patched(target + 266, 0x7FFFFFFF)},
        {"element size beyond its target", patched(element + 4, 33)},
        {"element size near 4 GiB", patched(element + 4, 0xFFFFFFF0)},
        {"more elements than the target holds", patched(target + 270, 0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(parse(c.file), RangeError);
    }
}

TEST(DfuseMemoryLayout, ExampleOfABootloaderGivesItsThreeSegments) {
    // An entry is a page count, a star and a page size with its unit: 04*016K is 4 pages of 16384
    // bytes, 65536 in all. A segment ends at start + size - 1 and the next begins right after it,
    // so 0x0800FFFF is followed by 0x08010000. The spaces after the name are dropped.
    const auto segments = parseDfuseMemoryLayout("@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg");
    const std::vector<MemorySegment> expected = {
        {0x08000000, 0x0800FFFF, 65536, 4, 16384, "@Internal Flash"},
        {0x08010000, 0x0801FFFF, 65536, 1, 65536, "@Internal Flash"},
        {0x08020000, 0x080FFFFF, 917504, 7, 131072, "@Internal Flash"},
    };
    EXPECT_EQ(segments, expected);
    EXPECT_EQ(toString(segments[0]),
              "MemorySegment(meta: @Internal Flash, addr: 0x08000000, lastAddr: 0x0800ffff, "
              "size: 65536, numPages: 4, pageSize: 16384)");
    EXPECT_EQ(toString(std::vector<MemorySegment>(segments.begin(), segments.begin() + 2)),
              "[" + toString(segments[0]) + ", " + toString(segments[1]) + "]");
    EXPECT_EQ(toString(std::vector<MemorySegment>{}), "[]");
}

TEST(DfuseMemoryLayout, SectorEntries) {
    struct Case {
        const char* layout;
        std::vector<MemorySegment> expected;
    };
    // K multiplies by 1024 and M by 1024 * 1024. The third segment continues at 0x1FFF7A00, after
    // the 512 bytes before it, and its 2 * 2 MiB take it to 0x203F79FF. In 1*512a the page size
    // becomes 51 and the 2 is taken as the unit. A name alone gives no segment and no error.
    const std::vector<Case> cases = {
        // Two address/sector-list pairs, each starting its own running address; "512 " is bytes.
        {"@Flash/0x08000000/02*001Ka/0x1FFF7800/01*512 e,02*002Mg",
         {{0x08000000, 0x080007FF, 2048, 2, 1024, "@Flash"},
          {0x1FFF7800, 0x1FFF79FF, 512, 1, 512, "@Flash"},
          {0x1FFF7A00, 0x203F79FF, 4194304, 2, 2097152, "@Flash"}}},
        // A decimal start address; the first match anywhere in the entry counts.
        {" Name /4096/ x3*100Bz", {{4096, 4395, 300, 3, 100, "Name"}}},
        // Too few characters after the page size: the page size gives back a digit for the unit.
        {"@F/0/1*512a", {{0, 50, 51, 1, 51, "@F"}}},
        {"@Empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(parseDfuseMemoryLayout(c.layout), c.expected);
    }
}

TEST(DfuseMemoryLayout, MalformedTextsFail) {
    struct Case {
        const char* layout;
        const char* text;
    };
    // An entry needs two more characters after the page size, so 4*16 is too short even when the
    // page size gives back a digit, and a newline cannot be one of the two. The long count does
    // not fit in 64 bits, and 2048 bytes from 0xFFFFFFFFFFFFFFFF would run past the largest 64-bit
    // address. One bad entry fails the whole text, even after a valid one.
    const std::vector<Case> cases = {
        {"@Internal Flash  /0x08000000/04*016Kg,04016Kg", "FormatException: Invalid segment format: 04016Kg"},
        {"@Internal Flash  /0x08000000/", "FormatException: Invalid segment format: "},
        {"@Internal Flash  /0x08000000/4*16", "FormatException: Invalid segment format: 4*16"},
        {"@F/0/1*2\nK", "FormatException: Invalid segment format: 1*2\nK"},
        {"@F/0/99999999999999999999*1Kg",
         "FormatException: Invalid segment format: 99999999999999999999*1Kg"},
        {"@F/0xFFFFFFFFFFFFFFFF/2*1Kg", "FormatException: Invalid segment format: 2*1Kg"},
        {"@Internal Flash  /0x08000000",
         "FormatException: No sector list after the start address: 0x08000000"},
        {"@F/0x/1*1Kg", "FormatException: Invalid start address: 0x"},
        {"@F/12ab/1*1Kg", "FormatException: Invalid start address: 12ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        try {
            parseDfuseMemoryLayout(c.layout);
            ADD_FAILURE() << "accepted";
        } catch (const DfuFormatError& error) {
            EXPECT_EQ(error.textForm(), c.text);
        }
    }
}

} // namespace
} // namespace hc

namespace hc {
namespace {

// What is refused before an instrument is sent to its bootloader, with the reason the log shows.
TEST(DfuseFileCheck, AFileUnfitToFlashIsRefusedWithItsReason) {
    const Bytes good = test::buildDfuseFile({{0, std::nullopt, {{0x08000000, test::pattern(64)}}}});
    EXPECT_EQ(checkDfuseFile(good).size(), 1u);
    struct Case {
        const char* what;
        Bytes file;
        std::string reason;
    };
    // The cut at 40 bytes falls inside the first target's prefix. In the overlap case the first
    // element covers 0x08000000 to 0x0800003F and the second begins inside it, at 0x08000020; it
    // is called element 0 because the numbering restarts in its target. In the last case
    // 0xFFFFFFF0 + 32 ends 16 bytes past 4 GiB.
    const std::vector<Case> cases = {
        {"wrong CRC", test::withStoredCrc(good, 0x12345678), "CRC ERROR: computed crc32 is 0x"},
        {"truncated", Bytes(good.begin(), good.begin() + 40), "RangeError: "},
        {"no element", test::buildDfuseFile({{0, std::nullopt, {}}}), "it holds no element to write"},
        {"only empty elements",
         test::buildDfuseFile({{0, std::nullopt, {{0x08000000, {}}}}, {1, std::nullopt, {{0x08004000, {}}}}}),
         "its elements hold no byte to write"},
        {"overlapping elements",
         test::buildDfuseFile({{0, std::nullopt, {{0x08000000, test::pattern(64)}}},
                               {1, std::nullopt, {{0x08000020, test::pattern(8)}}}}),
         "element 0 at 0x8000020 overlaps the bytes of another element"},
        {"past 4 GiB", test::buildDfuseFile({{0, std::nullopt, {{0xFFFFFFF0, test::pattern(32)}}}}),
         "element 0 at 0xfffffff0 of 32 bytes runs past the 32-bit address space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            checkDfuseFile(c.file);
            ADD_FAILURE() << "accepted";
        } catch (const DfuseFileRejected& rejected) {
            // Looks for a part of the message, because the CRC case leaves out the computed value
            // and the truncated case the detail after the colon.
            EXPECT_NE(rejected.message().find(c.reason), std::string::npos) << rejected.message();
        }
    }
}

} // namespace
} // namespace hc
