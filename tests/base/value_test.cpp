/*
 * Checks enums that know their names and positions, and structs that get equality and a hash from
 * one list of fields. The sample struct ties the fields that count, and both comparison and
 * hashing go through that list, so equal objects have equal hashes as a hash set requires.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "app/base/enum_names.h"
#include "app/base/value.h"

namespace hc {
namespace {

HC_ENUM(ExportFormat, pdf, csv)
HC_ENUM(ProcessStatus, initial, loading, success, failure, unauthorized)

struct Sample {
    std::string name;
    std::vector<int> values;
    ProcessStatus status = ProcessStatus::initial;
    int notCompared = 0;
    // Three of the four fields are tied below, which leaves one out. A new field has to be added
    // to the tie or to this count.
    static constexpr std::size_t kUncomparedFields = 1;
    auto fields() const { return tieFields(*this, name, values, status); }
    bool operator==(const Sample& o) const { return fields() == o.fields(); }
};

struct NoData {
    // With no fields at all, two objects are equal and must still hash alike.
    auto fields() const { return std::tuple<>(); }
    bool operator==(const NoData&) const = default;
};

TEST(EnumNamesTest, NamesPositionsAndTextForms) {
    EXPECT_EQ(name(ExportFormat::csv), "csv");
    EXPECT_EQ(textForm(ExportFormat::csv), "ExportFormat.csv");
    EXPECT_EQ(position(ProcessStatus::unauthorized), 4);
    EXPECT_EQ(enumFromName<ProcessStatus>("failure"), ProcessStatus::failure);
    // Names match exactly, including case.
    EXPECT_EQ(enumFromName<ProcessStatus>("Failure"), std::nullopt);
    EXPECT_EQ(enumFromPosition<ExportFormat>(1), ExportFormat::csv);
    // The two values have positions 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(enumFromPosition<ExportFormat>(2), std::nullopt);
    EXPECT_EQ(enumValues<ExportFormat>().size(), 2u);
}

TEST(ValueEqualityTest, ComparedFieldsDecideEqualityAndHash) {
    Sample a{"a", {1, 2}, ProcessStatus::success, 1};
    // Differs from the first sample in notCompared alone, 99 against 1, and so counts as equal.
    Sample b{"a", {1, 2}, ProcessStatus::success, 99};
    Sample c{"a", {2, 1}, ProcessStatus::success, 1};
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    EXPECT_NE(a, c); // lists compare position by position
    std::unordered_set<Sample, ValueHash> set{a, b, c};
    // The first two samples fall together and the third stays apart, because its list has another
    // order.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(NoData{}, NoData{});
    EXPECT_EQ(hashValue(NoData{}), hashValue(NoData{}));
}

} // namespace
} // namespace hc
