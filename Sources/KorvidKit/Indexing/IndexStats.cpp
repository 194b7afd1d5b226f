/*
 * Writes the two statistics records as JSON and reads them back. The encoders build a JSON value
 * and pass it to the platform writer; the decoders parse the text and fetch each member through
 * typed helpers, which all go through member and throw on the first problem. Key names are
 * repeated in encoder and decoder, so both must change together.
 */
#include "KorvidKit/Indexing/IndexStats.h"

#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"

namespace KorvidKit {

namespace {

using Json = nlohmann::json;

// Gives one object with "name" and "count" per row, in the order of the vector; countsMember is
// the inverse.
Json countsJson(const std::vector<IndexStatsCount>& counts)
{
    // An explicit array keeps an empty list as []; a default Json is null, which arrayMember would
    // reject on reading.
    Json list = Json::array();
    for (const IndexStatsCount& row : counts)
        list.push_back({ { "name", row.name }, { "count", row.count } });
    return list;
}

// The returned reference points into the given object, which must outlive it.
const Json& member(const Json& object, const char* key)
{
    // Tested before the lookup so that a value of another type is reported as such and not as a
    // missing key. The offset is 0 because a parsed value no longer knows its place in the text.
    if (!object.is_object())
        throw Platform::JsonReadError("expected an object", 0);
    const auto found = object.find(key);
    if (found == object.end())
        throw Platform::JsonReadError(std::string("missing key \"") + key + "\"", 0);
    return *found;
}

std::int64_t integerMember(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    // Judges the JSON type and not the numeric value: 3 is accepted, 3.0 is a floating-point
    // number and throws.
    if (!value.is_number_integer())
        throw Platform::JsonReadError(std::string("\"") + key + "\" is not an integer", 0);
    return value.get<std::int64_t>();
}

std::string stringMember(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_string())
        throw Platform::JsonReadError(std::string("\"") + key + "\" is not a string", 0);
    return value.get<std::string>();
}

const Json& arrayMember(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_array())
        throw Platform::JsonReadError(std::string("\"") + key + "\" is not an array", 0);
    return value;
}

// One bad row throws out of the whole call, so a partly read list is never returned.
std::vector<IndexStatsCount> countsMember(const Json& object, const char* key)
{
    std::vector<IndexStatsCount> counts;
    for (const Json& row : arrayMember(object, key))
        counts.push_back({ stringMember(row, "name"), integerMember(row, "count") });
    return counts;
}

// An escaped slash reads back as a plain one, so paths survive the round trip.
constexpr Platform::JsonWriteOptions prettyOptions { .pretty = true, .escapeSlashes = true };

} // namespace

std::string encodeJson(const IndexStats& stats)
{
    // nlohmann::json keeps object keys sorted, so the order of these entries does not show in the
    // output.
    const Json value = {
        { "indexPath", stats.indexPath },
        { "corpusCount", stats.corpusCount },
        { "sourceCount", stats.sourceCount },
        { "documentCount", stats.documentCount },
        { "assetCount", stats.assetCount },
        { "linkCount", stats.linkCount },
        { "corpora", countsJson(stats.corpora) },
        { "sourceKinds", countsJson(stats.sourceKinds) },
        { "documentKinds", countsJson(stats.documentKinds) },
        { "taxonomyRoots", countsJson(stats.taxonomyRoots) },
        { "taxonomyBranches", countsJson(stats.taxonomyBranches) },
        { "taxonomyPaths", countsJson(stats.taxonomyPaths) },
    };
    return Platform::JsonWriter::write(value, prettyOptions);
}

std::string encodeJson(const AttachmentIndexStats& stats)
{
    // Starts as an array for the same reason as in countsJson: without rows, "topReused" must
    // still be a list.
    Json reused = Json::array();
    for (const AttachmentReuseStats& row : stats.topReused)
        reused.push_back(
            { { "filename", row.filename }, { "sha256", row.sha256 }, { "messageCount", row.messageCount } });
    const Json value = {
        { "blobCount", stats.blobCount },
        { "referenceCount", stats.referenceCount },
        { "topReused", reused },
    };
    return Platform::JsonWriter::write(value, prettyOptions);
}

// Keys not asked for here are ignored. A count of zero must still be written out, since an absent
// key throws instead of taking the field's default.
IndexStats decodeIndexStatsJson(std::string_view text)
{
    const Json value = Platform::readJson(text);
    IndexStats stats;
    stats.indexPath = stringMember(value, "indexPath");
    stats.corpusCount = integerMember(value, "corpusCount");
    stats.sourceCount = integerMember(value, "sourceCount");
    stats.documentCount = integerMember(value, "documentCount");
    stats.assetCount = integerMember(value, "assetCount");
    stats.linkCount = integerMember(value, "linkCount");
    stats.corpora = countsMember(value, "corpora");
    stats.sourceKinds = countsMember(value, "sourceKinds");
    stats.documentKinds = countsMember(value, "documentKinds");
    stats.taxonomyRoots = countsMember(value, "taxonomyRoots");
    stats.taxonomyBranches = countsMember(value, "taxonomyBranches");
    stats.taxonomyPaths = countsMember(value, "taxonomyPaths");
    return stats;
}

AttachmentIndexStats decodeAttachmentIndexStatsJson(std::string_view text)
{
    const Json value = Platform::readJson(text);
    AttachmentIndexStats stats;
    stats.blobCount = integerMember(value, "blobCount");
    stats.referenceCount = integerMember(value, "referenceCount");
    // The loop keeps the order of the rows in the text; nothing is sorted or merged here.
    for (const Json& row : arrayMember(value, "topReused"))
        stats.topReused.push_back({ stringMember(row, "filename"), stringMember(row, "sha256"),
            integerMember(row, "messageCount") });
    return stats;
}

} // namespace KorvidKit
