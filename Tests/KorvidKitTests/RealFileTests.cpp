/*
 * Generates short synthetic media with ffmpeg, parses each file and checks the node tree against
 * the text that ffprobe or pngcheck prints for it. A test goes from make to parse, then gathers
 * nodes with nodesOfType or from the root's children and compares their fields with
 * lines(run(...)). Fields are mostly compared as text, so hexadecimal numbers from the tools are
 * first turned into decimal. The fixture sets up a folder for each test and removes it afterwards.
 */
#include "KorvidKit/Korvid.h"

#include "KorvidKit/SpecLoader.h"
#include "Platform/FileSystem.h"
#include "SpecTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

// Files written by real encoders and muxers at test time, parsed by the built-in specs and compared
// with what the tools themselves report about the same files.
using namespace KorvidKit;
using namespace KorvidKit::Testing;

namespace {

bool haveTool(std::string_view tool)
{
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns its standard output; a failing command fails the test.
std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        // Callers carry on with an empty string after this, so lines() yields nothing and an at(0)
        // on it throws.
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // pclose waits for the command and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return output;
}

// A final newline adds no empty last entry, and empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        out.push_back(line);
    return out;
}

// A node goes in before its children, so the result follows tree order. The pointers refer into
// the tree and last no longer than it.
void collect(const Node& node, std::string_view type, std::vector<const Node*>& out)
{
    if (node.type == type)
        out.push_back(&node);
    for (const Node& child : node.children)
        collect(child, type, out);
}

std::vector<const Node*> nodesOfType(const Node& root, std::string_view type)
{
    std::vector<const Node*> out;
    collect(root, type, out);
    return out;
}

class RealFiles : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : { "ffmpeg", "ffprobe" })
            if (!haveTool(tool))
                GTEST_SKIP() << tool << " is not installed";
        folder_ = freshFolder();
    }
    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, when folder_ is still empty.
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    // Runs ffmpeg quietly with the given arguments, writing the named file in the test's folder.
    std::string make(const std::string& name, const std::string& arguments)
    {
        // The path goes last because ffmpeg applies options to the output that follows them. It
        // sits in single quotes, so the name must not contain one.
        const std::string path = (folder_ / name).string();
        run("ffmpeg -hide_banner -loglevel error -y " + arguments + " '" + path + "'");
        return path;
    }

    static Korvid::Result parse(const std::string& path) { return Korvid::parseFile(path); }

    // One video and one audio input, two seconds long, hence two streams to count. No output name
    // is included, so a test can add output options such as -f mpegts.
    const std::string av_ = "-f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i sine=d=2 "
                            "-c:v mpeg4 -c:a aac -shortest";
    std::filesystem::path folder_;
};

// The top-level boxes tile the file, one track per stream, and the media data boxes hold exactly
// the packets ffprobe reads.
void expectMp4MatchesProbe(const std::string& path, const Korvid::Result& result)
{
    EXPECT_EQ(result.format, "mp4");
    // Running end of the boxes so far: each must start where the one before stopped, and the last
    // must stop at the file size, which rules out gaps, overlaps and trailing bytes.
    std::int64_t end = 0;
    for (const Node& box : result.tree.children) {
        EXPECT_EQ(box.offset, end);
        end += box.length;
    }
    EXPECT_EQ(end, static_cast<std::int64_t>(std::filesystem::file_size(path)));

    std::int64_t mdatPayload = 0;
    std::size_t tracks = 0;
    for (const Node* box : nodesOfType(result.tree, "Box")) {
        const std::string type = fieldOf(*box, "type");
        // Eight bytes of size and type precede the payload. An mdat with a 64-bit size would have
        // a 16-byte header, which clips this small don't need.
        if (type == "mdat")
            mdatPayload += box->length - 8;
        tracks += type == "trak";
    }
    std::int64_t packetBytes = 0;
    for (const std::string& size :
        lines(run("ffprobe -v error -show_entries packet=size -of csv=p=0 '" + path + "'")))
        if (!size.empty())
            packetBytes += std::stoll(size);
    EXPECT_EQ(mdatPayload, packetBytes);
    EXPECT_EQ(std::to_string(tracks),
        lines(run("ffprobe -v error -show_entries format=nb_streams -of csv=p=0 '" + path + "'")).at(0));
}

} // namespace

TEST_F(RealFiles, Mp4AndFragmentedMp4MatchFfprobe)
{
    const std::string plain = make("plain.mp4", av_);
    const Korvid::Result parsed = parse(plain);
    expectMp4MatchesProbe(plain, parsed);
    EXPECT_EQ(fieldOf(parsed.tree.children.at(0), "type"), "ftyp");

    // Stream copy keeps the packets unchanged and only regroups them. The fragment duration is in
    // microseconds, so half a second over a two-second clip gives more than one moof.
    const std::string fragmented = make("fragmented.mp4",
        "-i '" + plain + "' -c copy -movflags frag_keyframe+empty_moov -frag_duration 500000");
    const Korvid::Result fragments = parse(fragmented);
    expectMp4MatchesProbe(fragmented, fragments);
    std::size_t moofs = 0;
    for (const Node& box : fragments.tree.children)
        moofs += fieldOf(box, "type") == "moof";
    EXPECT_GT(moofs, 1u);
}

// The program tables the spec follows name the same PIDs that ffprobe reports.
TEST_F(RealFiles, TransportStreamProgramTablesMatchFfprobe)
{
    const std::string path = make("stream.ts", av_ + " -f mpegts");
    const Korvid::Result result = parse(path);
    EXPECT_EQ(result.format, "ts");

    std::map<std::string, std::string> probe;
    std::vector<std::string> probedStreams;
    for (const std::string& line :
        lines(run("ffprobe -v error -show_programs -of default=nw=1 '" + path + "'"))) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // ffprobe prints these stream ids in hexadecimal: "0x100" becomes "256", the form the tree
        // uses.
        if (key == "id")
            probedStreams.push_back(std::to_string(std::stoll(value, nullptr, 16)));
        else
            probe.emplace(key, value);
    }
    const std::vector<const Node*> entries = nodesOfType(result.tree, "PatEntry");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(fieldOf(*entries.front(), "program_number"), probe["program_id"]);
    EXPECT_EQ(fieldOf(*entries.front(), "program_map_pid"), probe["pmt_pid"]);
    EXPECT_EQ(fieldOf(result.tree, "pcr_pid"), probe["pcr_pid"]);

    // Program tables recur throughout a transport stream, so a PID is taken once, at its first
    // appearance, and the order must then equal ffprobe's.
    std::vector<std::string> streams;
    for (const Node* stream : nodesOfType(result.tree, "PmtStream"))
        if (std::ranges::find(streams, fieldOf(*stream, "elementary_pid")) == streams.end())
            streams.push_back(fieldOf(*stream, "elementary_pid"));
    EXPECT_EQ(streams, probedStreams);
}

// Version 2.3 frame sizes are plain integers and version 2.4 ones sync-safe; a 200-character album
// tells them apart.
TEST_F(RealFiles, Mp3TagsMatchFfprobe)
{
    // Below 128 both encodings have the same bytes. 200 is C8 as a plain integer but 01 48 with
    // seven bits per byte.
    const std::string album(200, 'a');
    for (const char* version : { "3", "4" }) {
        SCOPED_TRACE(version);
        const std::string path = make(std::string("tagged") + version + ".mp3",
            "-f lavfi -i sine=d=1 -c:a libmp3lame -id3v2_version " + std::string(version)
                + " -metadata title=Sine -metadata artist=Tester -metadata album=" + album);
        const Korvid::Result result = parse(path);
        EXPECT_EQ(result.format, "id3v2");
        EXPECT_EQ(fieldOf(result.tree, "version"), version);

        std::map<std::string, std::string> frames;
        for (const Node& frame : result.tree.children)
            frames.emplace(fieldOf(frame, "id"), fieldOf(frame, "information"));
        // In "TAG:title=Sine" the equals sign is at 9, so the key is the five characters from 4.
        std::map<std::string, std::string> tags;
        for (const std::string& line :
            lines(run("ffprobe -v error -show_entries format_tags=title,artist,album -of default=nw=1 '"
                + path + "'")))
            if (const std::size_t equals = line.find('=');
                line.starts_with("TAG:") && equals != std::string::npos)
                tags.emplace(line.substr(4, equals - 4), line.substr(equals + 1));
        EXPECT_EQ(frames["TIT2"], tags["title"]);
        EXPECT_EQ(frames["TPE1"], tags["artist"]);
        EXPECT_EQ(frames["TALB"], tags["album"]);
        // Checking against the known text as well catches a value that both sides truncate alike.
        EXPECT_EQ(frames["TALB"], album);
    }
}

// Every chunk pngcheck lists stands at the same place with the same length.
TEST_F(RealFiles, PngChunksMatchPngcheck)
{
    if (!haveTool("pngcheck"))
        GTEST_SKIP() << "pngcheck is not installed";
    const std::string path = make("frame.png", "-f lavfi -i testsrc=size=32x24 -frames:v 1");
    const Korvid::Result result = parse(path);
    EXPECT_EQ(result.format, "png");

    // pngcheck gives the offset of the chunk type, four bytes past the length field where the node
    // starts: the first chunk, at 8, is listed at 0x0000c.
    std::vector<std::string> ours;
    for (const Node& chunk : result.tree.children)
        ours.push_back(
            fieldOf(chunk, "type") + " " + std::to_string(chunk.offset + 4) + " " + fieldOf(chunk, "length"));
    std::vector<std::string> theirs;
    const std::regex chunkLine(R"(chunk (\w{4}) at offset 0x([0-9a-f]+), length (\d+))");
    for (const std::string& line : lines(run("pngcheck -v '" + path + "'")))
        if (std::smatch match; std::regex_search(line, match, chunkLine))
            theirs.push_back(match[1].str() + " " + std::to_string(std::stoll(match[2].str(), nullptr, 16))
                + " " + match[3].str());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(fieldOf(result.tree, "width"), "32");
}
