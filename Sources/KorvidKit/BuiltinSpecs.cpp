/*
 * Describes six binary formats as JSON data rather than parsing code and returns the texts as one
 * ordered span. Each text pairs a detection pattern with a root and named segments, where fields
 * read early give sizes, pick switch cases or decide whether later fields are present. Formats can
 * nest: MP4 event messages and transport-stream payloads name id3v2, and OneNote file data names
 * png. Transport streams also carry state between packets: the PAT exports the PMT's PID, and the
 * PMT exports the ID3 PID that selects PES packets.
 */
#include "KorvidKit/BuiltinSpecs.h"

#include <array>

namespace KorvidKit {

namespace {

// Tag, box and chunk layouts; the ID3v2 spec comes first because the MP4 and transport-stream specs
// parse embedded tags with it.
// ID3v2.3 frames carry plain 32-bit sizes; only v2.4 makes them sync-safe, so the frame reads the
// tag version the header publishes.
constexpr std::string_view id3Spec = R"json(
{
  "format": "id3v2",
  "description": "ID3v2 tag (audio metadata) — sequential, sync-safe, body-only sizes, encoding-dependent text.",
  "endian": "big",
  "detect": {"at": 0, "equals": "ID3"},
  "root": {"ref": "Id3Tag"},
  "segments": {
    "Id3Tag": {
      "description": "The whole ID3v2 tag: a 10-byte header followed by frames.",
      "size": {"field": "size", "includes": "bodyOnly"},
      "header": [
        {"name": "magic", "kind": "const", "length": 3, "equals": "ID3", "description": "Tag identifier; the literal bytes 'ID3'."},
        {"name": "version", "kind": "uint", "size": 1, "export": {"as": "id3_version", "scope": "stream"}, "description": "Major version (3 = v2.3, 4 = v2.4)."},
        {"name": "revision", "kind": "uint", "size": 1, "description": "Minor revision; usually 0."},
        {"name": "flags", "kind": "bits", "width": 8, "description": "Tag-level flags (unsynchronisation, extended header, experimental, footer)."},
        {"name": "size", "kind": "uint", "size": 4, "encoding": "syncsafe", "description": "Total size of all frames, excluding this header (sync-safe)."}
      ],
      "body": {"sequence": {"ref": "Id3Frame", "until": "parentEnd", "stopWhen": "zeroByte"}}
    },
    "Id3Frame": {
      "description": "One ID3v2 frame: a 10-byte header plus a type-specific body.",
      "identifier": "id",
      "size": {"field": "size", "includes": "bodyOnly"},
      "header": [
        {"name": "id", "kind": "ascii", "length": 4, "description": "Four-character frame id, e.g. TIT2 (title), APIC (picture)."},
        {"name": "size", "kind": "uint", "size": 4, "encoding": "syncsafe", "present": "when:id3_version != 3", "description": "Frame body size in bytes (sync-safe)."},
        {"name": "size", "kind": "uint", "size": 4, "present": "when:id3_version == 3", "description": "Frame body size in bytes (a plain 32-bit integer in v2.3)."},
        {"name": "flags", "kind": "bits", "width": 16, "description": "Frame status/format flags."}
      ],
      "body": {"switch": "id", "cases": {
        "TIT2": {"ref": "TextFrame"}, "TPE1": {"ref": "TextFrame"}, "TPE2": {"ref": "TextFrame"}, "TALB": {"ref": "TextFrame"},
        "TYER": {"ref": "TextFrame"}, "TDRC": {"ref": "TextFrame"}, "TRCK": {"ref": "TextFrame"}, "TCON": {"ref": "TextFrame"},
        "TENC": {"ref": "TextFrame"}, "TSSE": {"ref": "TextFrame"}, "TBPM": {"ref": "TextFrame"}, "TCOM": {"ref": "TextFrame"},
        "TPOS": {"ref": "TextFrame"}, "TPUB": {"ref": "TextFrame"}, "TIT1": {"ref": "TextFrame"}, "TIT3": {"ref": "TextFrame"},
        "TLEN": {"ref": "TextFrame"}, "TLAN": {"ref": "TextFrame"}, "TCMP": {"ref": "TextFrame"}, "TDAT": {"ref": "TextFrame"},
        "TIME": {"ref": "TextFrame"},
        "TXXX": {"ref": "UserTextFrame"},
        "WXXX": {"ref": "UserUrlFrame"},
        "WCOM": {"ref": "UrlFrame"}, "WCOP": {"ref": "UrlFrame"}, "WOAF": {"ref": "UrlFrame"}, "WOAR": {"ref": "UrlFrame"},
        "WOAS": {"ref": "UrlFrame"}, "WORS": {"ref": "UrlFrame"}, "WPAY": {"ref": "UrlFrame"}, "WPUB": {"ref": "UrlFrame"},
        "USLT": {"ref": "LyricsFrame"},
        "UFID": {"ref": "UfidFrame"},
        "COMM": {"ref": "CommFrame"},
        "APIC": {"ref": "ApicFrame"},
        "PRIV": {"ref": "PrivFrame"}
      }, "default": {"ref": "RawFrame"}}
    },
    "TextFrame": {
      "description": "A text information frame.",
      "body": {"fields": [
        {"name": "text_encoding", "kind": "enum", "size": 1, "map": {"0": "latin1", "1": "utf16", "2": "utf16be", "3": "utf8"}, "description": "Encoding of the text; also sets the terminator width."},
        {"name": "information", "kind": "string", "until": "null", "charset": "from:text_encoding", "description": "The text value (title, album, artist, …)."}
      ]}
    },
    "CommFrame": {
      "description": "A comment frame: language + short description + text.",
      "body": {"fields": [
        {"name": "text_encoding", "kind": "enum", "size": 1, "map": {"0": "latin1", "1": "utf16", "2": "utf16be", "3": "utf8"}, "description": "Encoding of the strings below."},
        {"name": "language", "kind": "ascii", "length": 3, "description": "ISO-639-2 language code, e.g. eng."},
        {"name": "short_desc", "kind": "string", "until": "null", "charset": "from:text_encoding", "description": "Short content descriptor."},
        {"name": "comment", "kind": "string", "length": "remainder", "charset": "from:text_encoding", "description": "The actual comment text."}
      ]}
    },
    "ApicFrame": {
      "description": "An attached-picture frame (cover art).",
      "body": {"fields": [
        {"name": "text_encoding", "kind": "enum", "size": 1, "map": {"0": "latin1", "1": "utf16", "2": "utf16be", "3": "utf8"}, "description": "Encoding of the description string."},
        {"name": "mime_type", "kind": "string", "until": "null", "charset": "latin1", "description": "MIME type, e.g. image/jpeg."},
        {"name": "picture_type", "kind": "uint", "size": 1, "description": "Picture type code (3 = front cover)."},
        {"name": "description", "kind": "string", "until": "null", "charset": "from:text_encoding", "description": "Human-readable image description."},
        {"name": "picture_data", "kind": "bytes", "length": "remainder", "description": "Raw encoded image bytes."}
      ]}
    },
    "PrivFrame": {
      "description": "A private frame: an owner identifier plus opaque bytes.",
      "body": {"fields": [
        {"name": "owner", "kind": "string", "until": "null", "charset": "latin1", "description": "Owner identifier (URL/email), e.g. com.example.player."},
        {"name": "private_data", "kind": "bytes", "length": "remainder", "description": "Owner-defined payload (e.g. a JSON document under the com.example.events owner)."}
      ]}
    },
    "UserTextFrame": {
      "description": "A user-defined text frame (TXXX): a description plus a value.",
      "body": {"fields": [
        {"name": "text_encoding", "kind": "enum", "size": 1, "map": {"0": "latin1", "1": "utf16", "2": "utf16be", "3": "utf8"}, "description": "Encoding of the strings below."},
        {"name": "description", "kind": "string", "until": "null", "charset": "from:text_encoding", "description": "Custom field name."},
        {"name": "value", "kind": "string", "length": "remainder", "charset": "from:text_encoding", "description": "Custom field value."}
      ]}
    },
    "UserUrlFrame": {
      "description": "A user-defined URL frame (WXXX): a description plus a URL.",
      "body": {"fields": [
        {"name": "text_encoding", "kind": "enum", "size": 1, "map": {"0": "latin1", "1": "utf16", "2": "utf16be", "3": "utf8"}, "description": "Encoding of the description string."},
        {"name": "description", "kind": "string", "until": "null", "charset": "from:text_encoding", "description": "Link description."},
        {"name": "url", "kind": "string", "length": "remainder", "charset": "latin1", "description": "The URL (always Latin-1)."}
      ]}
    },
    "UrlFrame": {
      "description": "A URL link frame (W***): a single Latin-1 URL.",
      "body": {"fields": [
        {"name": "url", "kind": "string", "length": "remainder", "charset": "latin1", "description": "The URL value."}
      ]}
    },
    "LyricsFrame": {
      "description": "Unsynchronised lyrics/text (USLT).",
      "body": {"fields": [
        {"name": "text_encoding", "kind": "enum", "size": 1, "map": {"0": "latin1", "1": "utf16", "2": "utf16be", "3": "utf8"}, "description": "Encoding of the strings below."},
        {"name": "language", "kind": "ascii", "length": 3, "description": "ISO-639-2 language code."},
        {"name": "descriptor", "kind": "string", "until": "null", "charset": "from:text_encoding", "description": "Content descriptor."},
        {"name": "lyrics", "kind": "string", "length": "remainder", "charset": "from:text_encoding", "description": "The full lyrics/text."}
      ]}
    },
    "UfidFrame": {
      "description": "Unique file identifier (UFID).",
      "body": {"fields": [
        {"name": "owner", "kind": "string", "until": "null", "charset": "latin1", "description": "Owner identifier (URL/email)."},
        {"name": "identifier", "kind": "bytes", "length": "remainder", "description": "Up to 64 bytes of binary identifier."}
      ]}
    },
    "RawFrame": {
      "description": "A frame whose body this spec does not model in detail.",
      "body": {"fields": [
        {"name": "raw", "kind": "bytes", "length": "remainder", "description": "Undecoded frame body."}
      ]}
    }
  }
}
)json";

// Detection looks at byte 4 because the first box's size fills the four bytes before it. Sizes
// count the header, so a size of 24 leaves 16 bytes of body. A size of 1 moves the real length
// into a 64-bit value after the type, making the header 16 bytes, so a largesize of 24 leaves 8; a
// size of 0 runs to the parent's end. Listed containers such as moov recurse into Box, while an
// unlisted type such as mdat becomes a RawBox. The emsg body switches on version because version 0
// puts its strings before the timing fields and version 1 after them.
constexpr std::string_view mp4Spec = R"json(
{
  "format": "mp4",
  "description": "MP4 / ISO-BMFF — recursive atom (box) tree; size includes the header, with 64-bit largesize and to-end escapes.",
  "endian": "big",
  "detect": {"at": 4, "equals": "ftyp"},
  "root": {"sequence": {"ref": "Box", "until": "fileEnd"}},
  "segments": {
    "Box": {
      "description": "An ISO-BMFF box: 4-byte size, 4-char type, then a type-specific body.",
      "identifier": "type",
      "size": {"field": "size", "includes": "wholeSegment", "escape": [
        {"when": "size == 1", "use": "largesize", "kind": "uint", "size": 8, "includes": "wholeSegment"},
        {"when": "size == 0", "use": "toEndOfParent"}
      ]},
      "header": [
        {"name": "size", "kind": "uint", "size": 4, "description": "Box size including this 8-byte header; 1 = 64-bit largesize follows, 0 = extends to end of parent."},
        {"name": "type", "kind": "ascii", "length": 4, "description": "Four-character box type, e.g. ftyp, moov, trak, mdat, emsg."}
      ],
      "body": {"switch": "type", "cases": {
        "ftyp": {"ref": "Ftyp"}, "styp": {"ref": "Ftyp"},
        "emsg": {"ref": "Emsg"},
        "moov": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "trak": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "mdia": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "minf": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "stbl": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "edts": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "dinf": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "udta": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "mvex": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "moof": {"sequence": {"ref": "Box", "until": "parentEnd"}},
        "traf": {"sequence": {"ref": "Box", "until": "parentEnd"}}
      }, "default": {"ref": "RawBox"}}
    },
    "Ftyp": {
      "description": "File-type box: the brand declarations.",
      "body": {"fields": [
        {"name": "major_brand", "kind": "ascii", "length": 4, "description": "Primary brand the file conforms to, e.g. isom, mp42, iso6."},
        {"name": "minor_version", "kind": "uint", "size": 4, "description": "Minor version of the major brand."},
        {"name": "compatible_brands", "kind": "bytes", "length": "remainder", "description": "List of additional 4-character compatible brands."}
      ]}
    },
    "Emsg": {
      "description": "Event Message box (DASH/CMAF in-band events, incl. timed ID3 and SCTE).",
      "header": [
        {"name": "version", "kind": "uint", "size": 1, "description": "emsg version; selects the v0/v1 layout."},
        {"name": "flags", "kind": "bits", "width": 24, "description": "Box flags (reserved)."}
      ],
      "body": {"switch": "version", "cases": {"0": {"ref": "EmsgV0"}, "1": {"ref": "EmsgV1"}}, "default": {"ref": "RawBox"}}
    },
    "EmsgV0": {
      "description": "Version-0 emsg: URIs first, then timing.",
      "body": {"fields": [
        {"name": "scheme_id_uri", "kind": "string", "until": "null", "charset": "utf8", "description": "URI identifying the event scheme."},
        {"name": "value", "kind": "string", "until": "null", "charset": "utf8", "description": "Scheme-specific value."},
        {"name": "timescale", "kind": "uint", "size": 4, "description": "Ticks per second for the time fields."},
        {"name": "presentation_time_delta", "kind": "uint", "size": 4, "description": "Event time relative to the segment start (in ticks)."},
        {"name": "event_duration", "kind": "uint", "size": 4, "description": "Event duration in ticks (0xFFFFFFFF = unknown)."},
        {"name": "id", "kind": "uint", "size": 4, "description": "Identifier for this message instance."},
        {"name": "message_data", "kind": "bytes", "length": "remainder", "subspec": "id3v2", "description": "Event payload; timed ID3 is parsed by the id3v2 sub-spec."}
      ]}
    },
    "EmsgV1": {
      "description": "Version-1 emsg: absolute presentation time.",
      "body": {"fields": [
        {"name": "timescale", "kind": "uint", "size": 4, "description": "Ticks per second for the time fields."},
        {"name": "presentation_time", "kind": "uint", "size": 8, "description": "Absolute media presentation time of the event (in ticks)."},
        {"name": "event_duration", "kind": "uint", "size": 4, "description": "Event duration in ticks (0xFFFFFFFF = unknown)."},
        {"name": "id", "kind": "uint", "size": 4, "description": "Identifier for this message instance."},
        {"name": "scheme_id_uri", "kind": "string", "until": "null", "charset": "utf8", "description": "URI identifying the event scheme."},
        {"name": "value", "kind": "string", "until": "null", "charset": "utf8", "description": "Scheme-specific value."},
        {"name": "message_data", "kind": "bytes", "length": "remainder", "subspec": "id3v2", "description": "Event payload; timed ID3 is parsed by the id3v2 sub-spec."}
      ]}
    },
    "RawBox": {
      "description": "A box whose body this spec does not model in detail.",
      "body": {"fields": [
        {"name": "data", "kind": "bytes", "length": "remainder", "description": "Undecoded box payload."}
      ]}
    }
  }
}
)json";

// GUID patterns are in disk order, where the first three groups are little-endian: BDE316E7 is
// written e716e3bd. The skips stand for header fields that are not shown, and their lengths fix
// later offsets: the fields up to ffvOldestMayRead end at byte 80, and skipping 92 puts the root
// list reference at 172. Changing either makes the follow step use a wrong offset and length. A
// FileNode's values are cut from one word: 0x5004 gives id 4 and size 20, which includes the
// 4-byte header and leaves 16 bytes. The scan pattern and guidHeader must stay identical, as each
// hit is read as a FileDataStoreObject.
constexpr std::string_view onenoteSpec = R"json(
{
  "format": "onenote",
  "description": "Microsoft OneNote section (.one) — an MS-ONESTORE revision store: a fixed 1024-byte header of GUIDs/versions and FileChunkReferences, an offset-followed root file node list, and signature-delimited FileDataStoreObjects holding embedded images/files.",
  "endian": "little",
  "detect": {"at": 0, "equals": "0xe4525c7b8cd8a74daeb15378d02996d3"},
  "root": {"ref": "OneNoteFile"},
  "segments": {
    "OneNoteFile": {
      "description": "The whole .one file: the MS-ONESTORE Header (section 2.3.1), then the root file node list followed by reference, then embedded file data objects located by signature scan.",
      "header": [
        {"name": "guidFileType", "kind": "const", "length": 16, "equals": "0xe4525c7b8cd8a74daeb15378d02996d3", "description": "File-type GUID {7B5C52E4-D88C-4DA7-AEB1-5378D02996D3} — identifies a .one section file (a .onetoc2 notebook TOC uses a different GUID)."}
      ],
      "body": {"elements": [
        {"name": "guidFile", "kind": "bytes", "length": 16, "description": "GUID uniquely identifying this file."},
        {"skip": 16},
        {"name": "guidFileFormat", "kind": "bytes", "length": 16, "description": "Revision-store format GUID {109ADD3F-911B-49F5-A5D0-1791EDC8AED8}."},
        {"name": "ffvLastWrote", "kind": "uint", "size": 4, "description": "File format version of the code that last wrote this file."},
        {"name": "ffvOldestWritten", "kind": "uint", "size": 4, "description": "Oldest code version that has written to this file."},
        {"name": "ffvNewestWritten", "kind": "uint", "size": 4, "description": "Newest code version that has written to this file."},
        {"name": "ffvOldestMayRead", "kind": "uint", "size": 4, "description": "Oldest code version that may read this file."},
        {"skip": 92},
        {"name": "fcrFileNodeListRootStp", "kind": "uint", "size": 8, "description": "Absolute byte offset (from file start) of the root file node list's first fragment (Header.fcrFileNodeListRoot.stp)."},
        {"name": "fcrFileNodeListRootCb", "kind": "uint", "size": 4, "description": "Size in bytes of that first root fragment (Header.fcrFileNodeListRoot.cb)."},
        {"follow": {"offset": "from:fcrFileNodeListRootStp", "length": "from:fcrFileNodeListRootCb", "base": "file-start", "of": {"ref": "FileNodeListFragment"}}},
        {"scan": {"find": "0xe716e3bd65261145a4c48d4d0b7a9eac", "from": 0, "emit": "all", "of": {"ref": "FileDataStoreObject"}}}
      ]}
    },
    "FileNodeListFragment": {
      "description": "MS-ONESTORE FileNodeListFragment (section 2.4.1): a magic header, the list id, and a stream of FileNode structures (terminated by a 0xFF ChunkTerminatorFND).",
      "header": [
        {"name": "uintMagic", "kind": "const", "length": 8, "equals": "0xc4f4f7f5b17a56a4", "description": "FileNodeListFragment magic 0xA4567AB1F5F7F4C4 (little-endian on disk)."},
        {"name": "FileNodeListID", "kind": "uint", "size": 4, "description": "Identity of the file node list this fragment belongs to (>= 0x10)."},
        {"name": "nFragmentSequence", "kind": "uint", "size": 4, "description": "Index of this fragment within its file node list (0 for the first)."}
      ],
      "body": {"sequence": {"ref": "FileNode", "until": "parentEnd", "stopWhen": "0xff"}}
    },
    "FileNode": {
      "description": "MS-ONESTORE FileNode (section 2.4.3): a 32-bit little-endian header whose bit-fields give the node type, total size, and reference format. The 13-bit Size field makes the node a self-delimiting TLV.",
      "identifier": "file_node_id",
      "size": {"field": "node_size", "includes": "wholeSegment"},
      "header": [
        {"name": "fn_header", "kind": "uint", "size": 4, "description": "Packed 32-bit header: FileNodeID(10) | Size(13) | StpFormat(2) | CbFormat(2) | BaseType(4) | reserved(1)."},
        {"name": "file_node_id", "value": "fn_header & 0x3FF", "description": "FileNode type id, e.g. 4 = ObjectSpaceManifestRoot, 8 = ObjectSpaceManifestListReference, 0x90 = FileDataStoreListReference, 0xFF = ChunkTerminator."},
        {"name": "node_size", "value": "(fn_header >> 10) & 0x1FFF", "description": "Total size of this FileNode in bytes (header + fnd)."},
        {"name": "base_type", "value": "(fn_header >> 27) & 0xF", "description": "0 = no reference; 1/2 = the fnd holds a FileNodeChunkReference (offset/size into the file)."}
      ]
    },
    "FileDataStoreObject": {
      "description": "MS-ONESTORE FileDataStoreObject (section 2.6.13): a GUID-delimited wrapper around one embedded file (image or attachment) stored as raw, uncompressed bytes.",
      "header": [
        {"name": "guidHeader", "kind": "const", "length": 16, "equals": "0xe716e3bd65261145a4c48d4d0b7a9eac", "description": "FileDataStoreObject header GUID {BDE316E7-2665-4511-A4C4-8D4D0B7A9EAC}."},
        {"name": "cbLength", "kind": "uint", "size": 8, "description": "Length in bytes of the embedded file data that follows."},
        {"name": "unused", "kind": "uint", "size": 4, "description": "Unused; must be ignored."},
        {"name": "reserved", "kind": "bytes", "length": 8, "description": "Reserved (8 bytes)."}
      ],
      "body": {"elements": [
        {"name": "file_data", "kind": "bytes", "length": "from:cbLength", "subspec": "png", "description": "The raw embedded file (PNG / JPEG / etc.). PNG payloads are re-parsed by the png sub-spec and attached as a child; other types are surfaced as raw bytes."}
      ]}
    }
  }
}
)json";

// The chunk length excludes the type and CRC, so it bounds a region around the data instead of
// serving as the segment's size. An IHDR chunk has length 13, matching the Ihdr fields (4 + 4 +
// five single bytes), and takes 25 bytes with its length, type and CRC. The CRC stays outside the
// region, so it is read after the chunk data whichever case decoded it. IEND has no case and goes
// to RawChunkData with zero bytes left. The format name is also a reference: the OneNote text
// names png as the sub-spec for its embedded files, so a rename must change both.
constexpr std::string_view pngSpec = R"json(
{
  "format": "png",
  "description": "PNG image — an 8-byte signature followed by length-prefixed, CRC-trailed, per-type chunks.",
  "endian": "big",
  "detect": {"at": 0, "equals": "0x89504e470d0a1a0a"},
  "root": {"ref": "PngFile"},
  "segments": {
    "PngFile": {
      "description": "The whole PNG: signature then a sequence of chunks to end of file.",
      "header": [
        {"name": "signature", "kind": "const", "length": 8, "equals": "0x89504e470d0a1a0a", "description": "PNG signature; the high bit and CRLF/EOF bytes catch transfer corruption."}
      ],
      "body": {"sequence": {"ref": "Chunk", "until": "fileEnd"}}
    },
    "Chunk": {
      "description": "A PNG chunk: 4-byte length, 4-char type, type-specific data, then a 4-byte CRC.",
      "identifier": "type",
      "header": [
        {"name": "length", "kind": "uint", "size": 4, "description": "Length of the data field in bytes (excludes type and CRC)."},
        {"name": "type", "kind": "ascii", "length": 4, "description": "Chunk type, e.g. IHDR, tEXt, pHYs, tIME, IDAT, IEND."}
      ],
      "body": {"elements": [
        {"region": {"length": "from:length", "body": {"switch": "type", "cases": {
          "IHDR": {"ref": "Ihdr"}, "tEXt": {"ref": "TextChunk"}, "pHYs": {"ref": "Phys"}, "tIME": {"ref": "Time"}, "gAMA": {"ref": "Gama"}
        }, "default": {"ref": "RawChunkData"}}}},
        {"name": "crc", "kind": "uint", "size": 4, "description": "CRC-32 over the type and data (reported, not verified)."}
      ]}
    },
    "Ihdr": {
      "description": "Image header: dimensions and pixel format.",
      "body": {"fields": [
        {"name": "width", "kind": "uint", "size": 4, "description": "Image width in pixels."},
        {"name": "height", "kind": "uint", "size": 4, "description": "Image height in pixels."},
        {"name": "bit_depth", "kind": "uint", "size": 1, "description": "Bits per sample or per palette index."},
        {"name": "color_type", "kind": "enum", "size": 1, "map": {"0": "grayscale", "2": "rgb", "3": "indexed", "4": "grayscale_alpha", "6": "rgba"}, "description": "Color interpretation of pixels."},
        {"name": "compression", "kind": "uint", "size": 1, "description": "Compression method (0 = deflate)."},
        {"name": "filter", "kind": "uint", "size": 1, "description": "Filter method (0 = adaptive)."},
        {"name": "interlace", "kind": "enum", "size": 1, "map": {"0": "none", "1": "adam7"}, "description": "Interlace method."}
      ]}
    },
    "TextChunk": {
      "description": "Latin-1 textual metadata: keyword and value.",
      "body": {"fields": [
        {"name": "keyword", "kind": "string", "until": "null", "charset": "latin1", "description": "Metadata key, e.g. Title, Author, Software."},
        {"name": "text", "kind": "string", "length": "remainder", "charset": "latin1", "description": "Metadata value."}
      ]}
    },
    "Phys": {
      "description": "Physical pixel dimensions.",
      "body": {"fields": [
        {"name": "pixels_per_unit_x", "kind": "uint", "size": 4, "description": "Pixels per unit, X axis."},
        {"name": "pixels_per_unit_y", "kind": "uint", "size": 4, "description": "Pixels per unit, Y axis."},
        {"name": "unit", "kind": "enum", "size": 1, "map": {"0": "unknown", "1": "meter"}, "description": "Unit specifier."}
      ]}
    },
    "Time": {
      "description": "Last-modification time (UTC).",
      "body": {"fields": [
        {"name": "year", "kind": "uint", "size": 2, "description": "Year."},
        {"name": "month", "kind": "uint", "size": 1, "description": "Month (1-12)."},
        {"name": "day", "kind": "uint", "size": 1, "description": "Day (1-31)."},
        {"name": "hour", "kind": "uint", "size": 1, "description": "Hour (0-23)."},
        {"name": "minute", "kind": "uint", "size": 1, "description": "Minute (0-59)."},
        {"name": "second", "kind": "uint", "size": 1, "description": "Second (0-60)."}
      ]}
    },
    "Gama": {
      "description": "Image gamma.",
      "body": {"fields": [
        {"name": "gamma", "kind": "uint", "size": 4, "description": "Gamma × 100000."}
      ]}
    },
    "RawChunkData": {
      "description": "Chunk payload this spec does not decode in detail.",
      "body": {"fields": [
        {"name": "data", "kind": "bytes", "length": "remainder", "description": "Undecoded chunk data."}
      ]}
    }
  }
}
)json";

// A cancelled segmentation event carries nothing after its flags byte.
constexpr std::string_view scte35Spec = R"json(
{
  "format": "scte35",
  "description": "SCTE-35 splice information section (base64-wrapped) — sub-byte bit fields, a length-bounded command, and a bounded segmentation descriptor loop.",
  "endian": "big",
  "envelope": [{"type": "base64"}],
  "detect": {"at": 0, "equals": "0xFC"},
  "root": {"ref": "SpliceInfoSection"},
  "segments": {
    "SpliceInfoSection": {
      "description": "The top-level SCTE-35 section: header bit fields, one splice command, then descriptors and a CRC.",
      "header": [
        {"name": "table_id", "kind": "const", "size": 1, "equals": "0xFC", "description": "SCTE-35 table id; always 0xFC."},
        {"name": "section_syntax_indicator", "kind": "uint", "bits": 1, "description": "Must be 0 for SCTE-35."},
        {"name": "private_indicator", "kind": "uint", "bits": 1, "description": "Must be 0 for SCTE-35."},
        {"name": "sap_type", "kind": "uint", "bits": 2, "description": "Stream Access Point type."},
        {"name": "section_length", "kind": "uint", "bits": 12, "description": "Bytes remaining in the section after this field."},
        {"name": "protocol_version", "kind": "uint", "size": 1, "description": "SCTE-35 protocol version (0)."},
        {"name": "encrypted_packet", "kind": "uint", "bits": 1, "description": "Whether the packet is encrypted."},
        {"name": "encryption_algorithm", "kind": "uint", "bits": 6, "description": "Encryption algorithm when encrypted."},
        {"name": "pts_adjustment", "kind": "uint", "bits": 33, "description": "90 kHz offset added to all PTS values; 33-bit, starts mid-byte."},
        {"name": "cw_index", "kind": "uint", "size": 1, "description": "Control-word index for encryption."},
        {"name": "tier", "kind": "uint", "bits": 12, "description": "Authorization tier."},
        {"name": "splice_command_length", "kind": "uint", "bits": 12, "description": "Length in bytes of the command that follows."},
        {"name": "splice_command_type", "kind": "enum", "size": 1, "map": {"0": "splice_null", "4": "splice_schedule", "5": "splice_insert", "6": "time_signal", "7": "bandwidth_reservation", "255": "private_command"}, "description": "Which splice command follows; selects the command body."}
      ],
      "body": {"elements": [
        {"region": {"length": "from:splice_command_length", "body": {"switch": "splice_command_type", "cases": {
          "time_signal": {"ref": "TimeSignal"}, "splice_insert": {"ref": "SpliceInsert"}, "splice_null": {"fields": []}
        }, "default": {"fields": []}}}},
        {"name": "descriptor_loop_length", "kind": "uint", "size": 2, "description": "Total bytes of splice descriptors that follow."},
        {"sequence": {"ref": "SpliceDescriptor", "bound": "from:descriptor_loop_length"}},
        {"name": "crc_32", "kind": "uint", "size": 4, "description": "CRC-32 over the section (reported, not verified)."}
      ]}
    },
    "TimeSignal": {
      "description": "A time_signal command: a single splice_time.",
      "body": {"elements": [
        {"name": "time_specified_flag", "kind": "uint", "bits": 1, "description": "Whether a PTS time is present."},
        {"name": "reserved", "kind": "bits", "width": 6, "present": "when:time_specified_flag == 1", "description": "Reserved bits when a time is present."},
        {"name": "pts_time", "kind": "uint", "bits": 33, "present": "when:time_specified_flag == 1", "description": "Splice PTS time in 90 kHz ticks."},
        {"name": "reserved_no_time", "kind": "bits", "width": 7, "present": "when:time_specified_flag == 0", "description": "Reserved bits when no time is present."}
      ]}
    },
    "SpliceInsert": {
      "description": "A splice_insert command (partial decode; the region bounds the remainder).",
      "body": {"elements": [
        {"name": "splice_event_id", "kind": "uint", "size": 4, "description": "Unique splice event id."},
        {"name": "splice_event_cancel_indicator", "kind": "uint", "bits": 1, "description": "If set, cancels a previously signalled event."},
        {"name": "reserved", "kind": "bits", "width": 7, "description": "Reserved bits."},
        {"name": "out_of_network_indicator", "kind": "uint", "bits": 1, "present": "when:splice_event_cancel_indicator == 0", "description": "Whether the splice goes out of network (to an ad)."},
        {"name": "program_splice_flag", "kind": "uint", "bits": 1, "present": "when:splice_event_cancel_indicator == 0", "description": "Whether the whole program is spliced."},
        {"name": "duration_flag", "kind": "uint", "bits": 1, "present": "when:splice_event_cancel_indicator == 0", "description": "Whether a break duration is present."},
        {"name": "splice_immediate_flag", "kind": "uint", "bits": 1, "present": "when:splice_event_cancel_indicator == 0", "description": "Whether to splice immediately (no splice_time)."},
        {"name": "reserved2", "kind": "bits", "width": 4, "present": "when:splice_event_cancel_indicator == 0", "description": "Reserved bits."}
      ]}
    },
    "SpliceDescriptor": {
      "description": "A splice descriptor: a tag/length TLV record.",
      "identifier": "splice_descriptor_tag",
      "size": {"field": "descriptor_length", "includes": "bodyOnly"},
      "header": [
        {"name": "splice_descriptor_tag", "kind": "uint", "size": 1, "description": "Descriptor tag; 2 = segmentation_descriptor."},
        {"name": "descriptor_length", "kind": "uint", "size": 1, "description": "Length of the descriptor body in bytes."}
      ],
      "body": {"switch": "splice_descriptor_tag", "cases": {"2": {"ref": "SegmentationDescriptor"}}, "default": {"ref": "RawDescriptor"}}
    },
    "SegmentationDescriptor": {
      "description": "A segmentation_descriptor: ad/break markers carrying a UPID.",
      "body": {"elements": [
        {"name": "identifier", "kind": "const", "size": 4, "equals": "0x43554549", "description": "Format identifier 'CUEI'."},
        {"name": "segmentation_event_id", "kind": "uint", "size": 4, "description": "Unique segmentation event id (correlates start/end)."},
        {"name": "segmentation_event_cancel_indicator", "kind": "uint", "bits": 1, "description": "If set, cancels a previously signalled segmentation event."},
        {"name": "reserved", "kind": "bits", "width": 7, "description": "Reserved bits."},
        {"name": "program_segmentation_flag", "kind": "uint", "bits": 1, "present": "when:segmentation_event_cancel_indicator == 0", "description": "Whether the whole program is segmented."},
        {"name": "segmentation_duration_flag", "kind": "uint", "bits": 1, "present": "when:segmentation_event_cancel_indicator == 0", "description": "Whether a segmentation duration is present."},
        {"name": "delivery_not_restricted_flag", "kind": "uint", "bits": 1, "present": "when:segmentation_event_cancel_indicator == 0", "description": "Whether delivery restrictions are absent."},
        {"name": "web_delivery_allowed_flag", "kind": "uint", "bits": 1, "present": "when:delivery_not_restricted_flag == 0", "description": "Web delivery allowed."},
        {"name": "no_regional_blackout_flag", "kind": "uint", "bits": 1, "present": "when:delivery_not_restricted_flag == 0", "description": "No regional blackout."},
        {"name": "archive_allowed_flag", "kind": "uint", "bits": 1, "present": "when:delivery_not_restricted_flag == 0", "description": "Archiving allowed."},
        {"name": "device_restrictions", "kind": "uint", "bits": 2, "present": "when:delivery_not_restricted_flag == 0", "description": "Device restriction group."},
        {"name": "reserved_restrictions", "kind": "bits", "width": 5, "present": "when:delivery_not_restricted_flag == 1", "description": "Reserved bits when delivery is unrestricted."},
        {"name": "segmentation_duration", "kind": "uint", "bits": 40, "present": "when:segmentation_duration_flag == 1", "description": "Break duration in 90 kHz ticks."},
        {"name": "segmentation_upid_type", "kind": "enum", "size": 1, "present": "when:segmentation_event_cancel_indicator == 0", "map": {"1": "User Defined", "8": "AiringID", "9": "ADI", "10": "UMID", "12": "MID", "13": "ADS Information", "14": "URI", "15": "UUID"}, "description": "Type of the UPID payload."},
        {"name": "segmentation_upid_length", "kind": "uint", "size": 1, "present": "when:segmentation_event_cancel_indicator == 0", "description": "Length of the UPID payload in bytes."},
        {"name": "segmentation_upid", "kind": "bytes", "length": "from:segmentation_upid_length", "present": "when:segmentation_event_cancel_indicator == 0", "description": "Unique Program Identifier payload (shown with ASCII preview when printable)."},
        {"name": "segmentation_type_id", "kind": "enum", "size": 1, "present": "when:segmentation_event_cancel_indicator == 0", "map": {"16": "Program Start", "17": "Program End", "32": "Chapter Start", "33": "Chapter End", "48": "Provider Ad Start", "49": "Provider Ad End", "50": "Distributor Ad Start", "51": "Distributor Ad End", "52": "Provider Placement Opportunity Start", "53": "Provider Placement Opportunity End", "54": "Distributor Placement Opportunity Start", "55": "Distributor Placement Opportunity End"}, "description": "What this segment boundary represents."},
        {"name": "segment_num", "kind": "uint", "size": 1, "present": "when:segmentation_event_cancel_indicator == 0", "description": "Index of this segment in the expected set."},
        {"name": "segments_expected", "kind": "uint", "size": 1, "present": "when:segmentation_event_cancel_indicator == 0", "description": "Total number of segments expected."}
      ]}
    },
    "RawDescriptor": {
      "description": "A splice descriptor this spec does not decode in detail.",
      "body": {"fields": [
        {"name": "data", "kind": "bytes", "length": "remainder", "description": "Undecoded descriptor body."}
      ]}
    }
  }
}
)json";

// Every GIF starts with "G" (0x47) too, so detection wants the next packet's sync byte as well.
constexpr std::string_view tsSpec = R"json(
{
  "format": "ts",
  "description": "MPEG-TS (ISO/IEC 13818-1) — 188-byte packet stride; PAT→PMT exports the ID3 elementary PID via stream-scoped context; ID3 is pulled from its PES payload and decoded by the id3v2 sub-spec.",
  "endian": "big",
  "detect": {"at": 0, "equals": "0x470000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000047", "mask": "0xFF00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000FF"},
  "root": {"stride": {"sync": "0x47", "size": 188, "emit": "withChildren", "of": {"ref": "TsPacket"}}},
  "segments": {
    "TsPacket": {
      "description": "One 188-byte transport packet: 4-byte header, optional adaptation field, payload dispatched by PID.",
      "identifier": "pid",
      "header": [
        {"name": "sync", "kind": "const", "size": 1, "equals": "0x47", "description": "Sync byte; always 0x47."},
        {"name": "tei", "kind": "uint", "bits": 1, "description": "Transport error indicator."},
        {"name": "pusi", "kind": "uint", "bits": 1, "description": "Payload unit start indicator (1 = a PSI section or PES starts here)."},
        {"name": "priority", "kind": "uint", "bits": 1, "description": "Transport priority."},
        {"name": "pid", "kind": "uint", "bits": 13, "description": "Packet identifier (0 = PAT)."},
        {"name": "tsc", "kind": "uint", "bits": 2, "description": "Transport scrambling control."},
        {"name": "afc", "kind": "uint", "bits": 2, "description": "Adaptation field control (2/3 = adaptation field present)."},
        {"name": "cc", "kind": "uint", "bits": 4, "description": "Continuity counter."}
      ],
      "body": {"elements": [
        {"when": "afc == 2 || afc == 3", "ref": "AdaptationField"},
        {"when": "pid == 0 && pusi == 1", "ref": "Pat"},
        {"when": "pid == $pmt_pid && pusi == 1", "ref": "Pmt"},
        {"when": "pid == $id3_pid && pusi == 1", "ref": "Pes"}
      ]}
    },
    "AdaptationField": {
      "description": "Adaptation field: a length byte followed by flags/PCR/stuffing, all skipped here.",
      "header": [
        {"name": "adaptation_field_length", "kind": "uint", "size": 1, "description": "Bytes of adaptation field following this length byte."}
      ],
      "body": {"elements": [{"skip": "from:adaptation_field_length"}]}
    },
    "Pat": {
      "description": "Program Association Table — maps program numbers to PMT PIDs.",
      "header": [
        {"name": "pointer_field", "kind": "uint", "size": 1, "description": "Bytes to skip before the section (PSI pointer)."}
      ],
      "body": {"elements": [
        {"skip": "from:pointer_field"},
        {"name": "table_id", "kind": "uint", "size": 1, "description": "PAT table id (0)."},
        {"name": "ssi", "kind": "uint", "bits": 1, "description": "Section syntax indicator."},
        {"name": "private_bit", "kind": "uint", "bits": 1, "description": "Private bit."},
        {"name": "reserved", "kind": "bits", "width": 2, "description": "Reserved bits."},
        {"name": "section_length", "kind": "uint", "bits": 12, "description": "Bytes remaining in the section (incl. CRC)."},
        {"region": {"length": "from:section_length", "body": {"elements": [
          {"name": "transport_stream_id", "kind": "uint", "size": 2, "description": "Transport stream id."},
          {"name": "version_etc", "kind": "uint", "size": 1, "description": "Version/current-next byte."},
          {"name": "section_number", "kind": "uint", "size": 1, "description": "Section number."},
          {"name": "last_section_number", "kind": "uint", "size": 1, "description": "Last section number."},
          {"sequence": {"ref": "PatEntry", "bound": "expr: section_length - 9"}}
        ]}}}
      ]}
    },
    "PatEntry": {
      "description": "One PAT program entry: program_number → program_map_PID.",
      "identifier": "program_number",
      "header": [
        {"name": "program_number", "kind": "uint", "size": 2, "description": "Program number (0 = network PID)."},
        {"name": "reserved", "kind": "bits", "width": 3, "description": "Reserved bits."},
        {"name": "program_map_pid", "kind": "uint", "bits": 13, "export": {"as": "pmt_pid", "scope": "stream", "when": "program_number != 0"}, "description": "PID of this program's PMT; exported to stream scope so PMT packets are recognised."}
      ]
    },
    "Pmt": {
      "description": "Program Map Table — lists elementary streams; exports the ID3 metadata PID.",
      "requires": ["pmt_pid"],
      "header": [
        {"name": "pointer_field", "kind": "uint", "size": 1, "description": "Bytes to skip before the section (PSI pointer)."}
      ],
      "body": {"elements": [
        {"skip": "from:pointer_field"},
        {"name": "table_id", "kind": "uint", "size": 1, "description": "PMT table id (2)."},
        {"name": "ssi", "kind": "uint", "bits": 1, "description": "Section syntax indicator."},
        {"name": "private_bit", "kind": "uint", "bits": 1, "description": "Private bit."},
        {"name": "reserved", "kind": "bits", "width": 2, "description": "Reserved bits."},
        {"name": "section_length", "kind": "uint", "bits": 12, "description": "Bytes remaining in the section (incl. CRC)."},
        {"region": {"length": "from:section_length", "body": {"elements": [
          {"name": "program_number", "kind": "uint", "size": 2, "description": "Program number."},
          {"name": "version_etc", "kind": "uint", "size": 1, "description": "Version/current-next byte."},
          {"name": "section_number", "kind": "uint", "size": 1, "description": "Section number."},
          {"name": "last_section_number", "kind": "uint", "size": 1, "description": "Last section number."},
          {"name": "reserved2", "kind": "bits", "width": 3, "description": "Reserved bits."},
          {"name": "pcr_pid", "kind": "uint", "bits": 13, "description": "PID carrying the PCR."},
          {"name": "reserved3", "kind": "bits", "width": 4, "description": "Reserved bits."},
          {"name": "program_info_length", "kind": "uint", "bits": 12, "description": "Length of the program-level descriptor loop."},
          {"skip": "from:program_info_length"},
          {"sequence": {"ref": "PmtStream", "bound": "expr: section_length - 13 - program_info_length"}}
        ]}}}
      ]}
    },
    "PmtStream": {
      "description": "One PMT elementary-stream entry. stream_type 0x15 = metadata-in-PES (ID3).",
      "identifier": "stream_type",
      "header": [
        {"name": "stream_type", "kind": "uint", "size": 1, "description": "Elementary stream type (0x15 = metadata in PES)."},
        {"name": "reserved", "kind": "bits", "width": 3, "description": "Reserved bits."},
        {"name": "elementary_pid", "kind": "uint", "bits": 13, "export": {"as": "id3_pid", "scope": "stream", "when": "stream_type == 0x15"}, "description": "PID of this elementary stream; exported as the ID3 PID when stream_type is 0x15."},
        {"name": "reserved2", "kind": "bits", "width": 4, "description": "Reserved bits."},
        {"name": "es_info_length", "kind": "uint", "bits": 12, "description": "Length of this stream's descriptor loop."}
      ],
      "body": {"elements": [{"skip": "from:es_info_length"}]}
    },
    "Pes": {
      "description": "A PES packet on the ID3 PID; its payload is an ID3 tag decoded by the id3v2 sub-spec.",
      "requires": ["id3_pid"],
      "header": [
        {"name": "start_code", "kind": "const", "size": 3, "equals": "0x000001", "description": "PES packet start code prefix."},
        {"name": "stream_id", "kind": "uint", "size": 1, "description": "PES stream id (0xBD = private_stream_1 for ID3)."},
        {"name": "pes_packet_length", "kind": "uint", "size": 2, "description": "PES packet length (0 = unbounded)."},
        {"name": "marker_bits", "kind": "bits", "width": 2, "description": "'10' marker."},
        {"name": "scrambling", "kind": "bits", "width": 2, "description": "PES scrambling control."},
        {"name": "pes_priority", "kind": "uint", "bits": 1, "description": "PES priority."},
        {"name": "data_alignment", "kind": "uint", "bits": 1, "description": "Data alignment indicator."},
        {"name": "copyright", "kind": "uint", "bits": 1, "description": "Copyright."},
        {"name": "original", "kind": "uint", "bits": 1, "description": "Original or copy."},
        {"name": "pts_dts_flags", "kind": "uint", "bits": 2, "description": "2 = PTS only, 3 = PTS+DTS."},
        {"name": "other_flags", "kind": "bits", "width": 6, "description": "ESCR/ES-rate/trick/copy/CRC/extension flags."},
        {"name": "pes_header_data_length", "kind": "uint", "size": 1, "description": "Bytes of PES header data that follow."}
      ],
      "body": {"elements": [
        {"when": "pts_dts_flags == 2 || pts_dts_flags == 3", "elements": [
          {"name": "pts_prefix", "kind": "bits", "width": 4, "description": "PTS prefix bits ('0010' / '0011')."},
          {"name": "pts_hi", "kind": "uint", "bits": 3, "description": "PTS bits 32..30."},
          {"name": "marker1", "kind": "bits", "width": 1, "description": "Marker bit."},
          {"name": "pts_mid", "kind": "uint", "bits": 15, "description": "PTS bits 29..15."},
          {"name": "marker2", "kind": "bits", "width": 1, "description": "Marker bit."},
          {"name": "pts_lo", "kind": "uint", "bits": 15, "description": "PTS bits 14..0."},
          {"name": "marker3", "kind": "bits", "width": 1, "description": "Marker bit."},
          {"name": "pts", "kind": "uint", "value": "(pts_hi << 30) | (pts_mid << 15) | pts_lo", "description": "Presentation timestamp (90 kHz)."}
        ]},
        {"when": "pts_dts_flags == 2 || pts_dts_flags == 3", "skip": "expr: pes_header_data_length - 5"},
        {"when": "pts_dts_flags != 2 && pts_dts_flags != 3", "skip": "from:pes_header_data_length"},
        {"name": "message_data", "kind": "bytes", "length": "remainder", "subspec": "id3v2", "description": "PES payload; timed ID3 is decoded by the id3v2 sub-spec."}
      ]}
    }
  }
}
)json";

// The count is explicit: a seventh text without raising it fails to compile, while raising it
// without adding a text leaves an empty view at the end. The compiler does not check the JSON
// inside the raw strings, so a typo there surfaces when the text is parsed. In tsSpec, the table
// loops subtract what shares their section: the PAT takes off 9 (5 bytes of fields already read
// plus a 4-byte CRC), so a section_length of 13 leaves one 4-byte entry. The PMT takes off 13, for
// its 4 further bytes, and also program_info_length.
constexpr std::array<std::string_view, 6> texts { id3Spec, mp4Spec, onenoteSpec, pngSpec, scte35Spec,
    tsSpec };

} // namespace

// Returns a view of the constant array above, in the array's order. Nothing is copied or
// allocated, and because both the array and the literals it points to have static storage, the
// span and its views stay valid for the whole run and callers have nothing to free. The texts are
// handed out unparsed, so turning them into usable specs is left to the caller.
std::span<const std::string_view> builtinSpecTexts()
{
    // The array converts to a span that takes its length from the array type, so this line needs
    // no change when a format is added.
    return texts;
}

} // namespace KorvidKit
