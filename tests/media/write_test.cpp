// Writing: a PNG image decodes back to the frame's colours with its top row first; which streams
// a container can hold as copies beside the video, in the muxer's own words when it cannot; the
// labels that name streams in messages; chapters copied; and image files: which outputs are image
// sequences, and a sequence's files written aside and moved into place, or refused, as a whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/av/av_handles.h"
#include "media/av/errors.h"
#include "media/files/image_files.h"
#include "media/write/png_writer.h"
#include "media/write/stream_copy.h"
#include "media/write/stream_tags.h"
#include "tests/cli/temp_dir.h"

namespace media {
namespace {

using cli_test::readFile;
using cli_test::TempDir;
using cli_test::writeFile;

// --- PNG images ----------------------------------------------------------------------------------

// The PNG decoded by FFmpeg's own decoder into RGB24, top row first.
FramePtr decodePng(const std::vector<std::uint8_t>& png) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
    CodecContext decoder(avcodec_alloc_context3(codec));
    EXPECT_EQ(avcodec_open2(decoder.get(), codec, nullptr), 0);
    PacketPtr packet = allocatePacket();
    // av_new_packet adds the zeroed padding FFmpeg's decoders may read past the data, which the
    // vector does not have, so the bytes are copied into the packet instead of being pointed at.
    EXPECT_EQ(av_new_packet(packet.get(), static_cast<int>(png.size())), 0);
    std::copy(png.begin(), png.end(), packet->data);
    // One packet carries the whole image, and a context left at its default of one thread holds no
    // picture back, so the receive below needs no flush first.
    EXPECT_EQ(avcodec_send_packet(decoder.get(), packet.get()), 0);
    FramePtr picture = allocateFrame();
    EXPECT_EQ(avcodec_receive_frame(decoder.get(), picture.get()), 0);
    return picture;
}

TEST(Png, DecodesBackToTheFramesColoursTopRowFirst) {
    // In 5x3 and 16x9 the width and height differ, so swapping them shows; 1x1 is the smallest
    // image.
    for (const auto& [w, h, packing] :
         {std::tuple{1, 1, PngPacking::compressed}, std::tuple{5, 3, PngPacking::compressed},
          std::tuple{16, 9, PngPacking::compressed}, std::tuple{1, 1, PngPacking::stored},
          std::tuple{16, 9, PngPacking::stored}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) +
                     (packing == PngPacking::stored ? " stored" : " compressed"));
        host::Frame frame = host::Frame::blank(w, h);
        // Seeding with the area repeats the same bytes on every run, and gives both 16x9 cases the
        // same picture (seed 144). The fourth byte of each pixel is random too, and RGB24 has no
        // place for it.
        std::mt19937 random(static_cast<unsigned>(w * h));
        for (std::uint8_t& byte : frame.bytes) byte = static_cast<std::uint8_t>(random());
        const std::vector<std::uint8_t> png = encodePng(frame, packing);
        // The PNG signature is eight bytes, its second to fourth being the letters; the length is
        // asserted first because the next line reads them.
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

        const FramePtr picture = decodePng(png);
        // These are assertions because the loops below index the picture by them: three bytes a
        // pixel, w pixels a row, h rows. Another format or size would send the reads astray.
        ASSERT_EQ(picture->format, AV_PIX_FMT_RGB24);
        ASSERT_EQ(picture->width, w);
        ASSERT_EQ(picture->height, h);
        for (int y = 0; y < h; ++y) {
            // Host frames keep the bottom row first: the image's row y is the frame's pictureRow(y).
            const std::uint8_t* bgra = frame.row(h - 1 - y);
            // The decoder may pad its rows, so a row starts at a multiple of linesize, not of 3 *
            // w.
            const std::uint8_t* rgb = picture->data[0] + y * picture->linesize[0];
            for (int x = 0; x < w; ++x) {
                // The host's pixels are blue, green, red and a fourth byte, the image's red,
                // green, blue. For x = 2, image bytes 6, 7 and 8 are compared with frame bytes 10,
                // 9 and 8.
                EXPECT_EQ(rgb[3 * x], bgra[4 * x + 2]) << "red at " << x << "," << y;
                EXPECT_EQ(rgb[3 * x + 1], bgra[4 * x + 1]) << "green at " << x << "," << y;
                EXPECT_EQ(rgb[3 * x + 2], bgra[4 * x]) << "blue at " << x << "," << y;
            }
        }
    }
}

// The size alone tells the packings apart. A blank 64x64 frame has 64 * 193 = 12352 bytes of rows:
// stored, the file must be larger than that, as its chunks come on top; compressed, it must stay
// under 1235.
TEST(Png, StoredRowsAreNotCompressed) {
    const host::Frame flat = host::Frame::blank(64, 64);
    const std::size_t rows = 64 * (1 + 64 * 3);  // each row: its filter byte and its samples
    EXPECT_GT(encodePng(flat, PngPacking::stored).size(), rows);
    EXPECT_LT(encodePng(flat, PngPacking::compressed).size(), rows / 10);
}

// --- Stream copies -------------------------------------------------------------------------------

// A stream as a demuxer would give it, in a context of its own.
class InputStreams {
public:
    InputStreams() : context_(avformat_alloc_context()) {}
    // Freeing the context also frees its streams, their metadata and any chapters hung on it, so a
    // reference from add() or context() must not outlive this object.
    ~InputStreams() { avformat_free_context(context_); }
    InputStreams(const InputStreams&) = delete;
    InputStreams& operator=(const InputStreams&) = delete;

    // The stream belongs to the context, and the caller may go on to change it, as the tests do
    // with metadata, time base and disposition.
    AVStream& add(AVMediaType type, AVCodecID codec) {
        AVStream* stream = avformat_new_stream(context_, nullptr);
        if (stream == nullptr) throw std::bad_alloc();
        stream->codecpar->codec_type = type;
        stream->codecpar->codec_id = codec;
        stream->time_base = AVRational{1, 1000};
        // An audio muxer may refuse a stream without a rate, a layout or a sample format. With
        // plain mono values set, a refusal comes from the codec and not from a gap in the
        // description.
        if (type == AVMEDIA_TYPE_AUDIO) {
            stream->codecpar->sample_rate = 48000;
            av_channel_layout_default(&stream->codecpar->ch_layout, 1);
            stream->codecpar->format = AV_SAMPLE_FMT_S16;
        }
        return *stream;
    }

    AVFormatContext& context() { return *context_; }

private:
    AVFormatContext* context_;
};

// A description of the video and no more: no encoder is opened, and no extradata is set. The size
// is even both ways, as whole 4:2:0 chroma samples want.
ParametersPtr videoParameters(AVCodecID codec) {
    ParametersPtr par(avcodec_parameters_alloc());
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = codec;
    par->width = 32;
    par->height = 16;
    par->format = AV_PIX_FMT_YUV420P;
    return par;
}

struct CopyCase {
    std::string name;
    std::string container;  // FFmpeg's name of the muxer
    AVCodecID video;
    AVMediaType type;
    AVCodecID codec;
    bool held;
    // The default lets a row leave this out; the last row of the table sets it, and differs from
    // the FLAC row before it in that and in the expected answer.
    int compliance = FF_COMPLIANCE_NORMAL;  // of the output (--allow-experimental: experimental)
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of CopyCase;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const CopyCase& copy, std::ostream* out) { *out << copy.name; }

// What each container can hold, by its makers' own account: Matroska takes PCM, attachments and
// text subtitles; MP4 takes AAC and its own timed text but neither raw PCM, SubRip nor fonts;
// AVI holds no subtitles or attachments. MXF takes PCM beside its video, whose frame rate it
// checks; MP4 takes FLAC only as an experiment.
const CopyCase copyCases[] = {
    {"MatroskaPcm", "matroska", AV_CODEC_ID_FFV1, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE, true},
    {"MatroskaAac", "matroska", AV_CODEC_ID_FFV1, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, true},
    {"MatroskaSubRip", "matroska", AV_CODEC_ID_FFV1, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP, true},
    {"MatroskaFont", "matroska", AV_CODEC_ID_FFV1, AVMEDIA_TYPE_ATTACHMENT, AV_CODEC_ID_TTF, true},
    {"Mp4Aac", "mp4", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC, true},
    {"Mp4TimedText", "mp4", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_MOV_TEXT, true},
    {"Mp4Pcm", "mp4", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE, false},
    {"Mp4SubRip", "mp4", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP, false},
    {"AviPcm", "avi", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE, true},
    {"AviSubRip", "avi", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP, false},
    {"MxfPcm", "mxf", AV_CODEC_ID_MPEG2VIDEO, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE, true},
    {"Mp4Flac", "mp4", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_FLAC, false},
    {"Mp4FlacExperimental", "mp4", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_FLAC, true,
     FF_COMPLIANCE_EXPERIMENTAL},
};

// The parameterised tests run under Containers/Copy, so the plain TEST further down can use the
// suite name Copy without a clash; it does not use this fixture.
class Copy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(Copy, IsHeldWhereTheContainerTakesIt) {
    const CopyCase& copy = GetParam();
    // The result points to a static description inside FFmpeg and is not freed; it is null when
    // the library was built without that muxer.
    const AVOutputFormat* format = av_guess_format(copy.container.c_str(), nullptr, nullptr);
    ASSERT_NE(format, nullptr);
    InputStreams input;
    AVStream& stream = input.add(copy.type, copy.codec);
    // The font row expects to be held, so it must carry the file name that Matroska insists on.
    if (copy.type == AVMEDIA_TYPE_ATTACHMENT) {
        av_dict_set(&stream.metadata, "filename", "font.ttf", 0);
        av_dict_set(&stream.metadata, "mimetype", "font/ttf", 0);
    }
    const ParametersPtr video = videoParameters(copy.video);
    const std::string why =
        whyNotHeld(*format, stream, VideoBeside{*video, AVRational{1, 25}}, copy.compliance);
    // An empty string means the stream is held. For a refusal the wording differs between muxers,
    // so here it need only be there; the next test looks into the text.
    if (copy.held) {
        EXPECT_EQ(why, "");
    } else {
        EXPECT_NE(why, "") << "the muxer's reason";
    }
}

// GoogleTest accepts letters, digits and underscores in these names and wants them unique, so a
// new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Containers, Copy, ::testing::ValuesIn(copyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& param) { return param.param.name; });

// A refusal that the muxer explains only in its log comes with that explanation, not a bare
// error code: Matroska wants a file name for every attachment.
TEST(Copy, ARefusalSaysWhatTheMuxerSaid) {
    InputStreams input;
    AVStream& font = input.add(AVMEDIA_TYPE_ATTACHMENT, AV_CODEC_ID_TTF);
    // The type is given and the file name left out, so that the name is what the muxer has to
    // complain of.
    av_dict_set(&font.metadata, "mimetype", "font/ttf", 0);
    const ParametersPtr video = videoParameters(AV_CODEC_ID_FFV1);
    const std::string why = whyNotHeld(*av_guess_format("matroska", nullptr, nullptr), font,
                                       VideoBeside{*video, AVRational{1, 25}}, FF_COMPLIANCE_NORMAL);
    EXPECT_NE(why.find("filename"), std::string::npos) << why;
}

TEST(StreamLabel, NamesTheCodecOrForNoKnownCodecItsTag) {
    // Value initialisation zeroes the struct, tag included, and nothing in it is allocated, so it
    // can live on the stack and be reused for each label below.
    AVCodecParameters par{};
    par.codec_type = AVMEDIA_TYPE_AUDIO;
    par.codec_id = AV_CODEC_ID_PCM_S16LE;
    EXPECT_EQ(streamLabel(1, par), "stream 1 (audio pcm_s16le)");
    par.codec_type = AVMEDIA_TYPE_ATTACHMENT;
    par.codec_id = AV_CODEC_ID_TTF;
    EXPECT_EQ(streamLabel(2, par), "stream 2 (attachment ttf)");
    par.codec_type = AVMEDIA_TYPE_DATA;
    par.codec_id = AV_CODEC_ID_NONE;
    // MKTAG puts its first letter in the lowest byte. The tag comes into the label because the
    // codec is none; the TTF and PCM labels above show the codec's name.
    par.codec_tag = MKTAG('t', 'm', 'c', 'd');
    EXPECT_EQ(streamLabel(3, par), "stream 3 (data tmcd)");
    par.codec_tag = 0;
    EXPECT_EQ(streamLabel(4, par), "stream 4 (data of no known codec)");
}

TEST(StreamCopy, KeepsTheStreamsParametersTimeBaseDispositionAndMetadata) {
    InputStreams input;
    AVStream& in = input.add(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE);
    // Replaces the 1/1000 that add() sets, so a copy that fell back to milliseconds would show.
    in.time_base = AVRational{1, 48000};
    in.disposition = AV_DISPOSITION_DEFAULT | AV_DISPOSITION_COMMENT;
    av_dict_set(&in.metadata, "language", "fin", 0);
    av_dict_set(&in.metadata, "BPS", "768000", 0);
    AVFormatContext* made = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&made, nullptr, "matroska", nullptr), 0);
    const OutputContext out(made);
    // No header is written in this test: the Matroska muxer sets a time base of its own at that
    // point, and the comparison below is with what addStreamCopy itself set.
    const AVStream& copy = addStreamCopy(*out, in);
    EXPECT_EQ(copy.codecpar->codec_id, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(copy.codecpar->sample_rate, 48000);
    // av_cmp_q compares values and gives 0 for equal ones, however the fractions are written.
    EXPECT_EQ(av_cmp_q(copy.time_base, in.time_base), 0);
    EXPECT_EQ(copy.disposition, in.disposition);
    const AVDictionaryEntry* language = av_dict_get(copy.metadata, "language", nullptr, 0);
    ASSERT_NE(language, nullptr);
    EXPECT_STREQ(language->value, "fin");
    EXPECT_EQ(av_dict_get(copy.metadata, "BPS", nullptr, 0), nullptr) << "a statistic of the old file";
}

// A tag's fate hangs on its target too: "encoder" stays on a copied stream, whose encoding is
// unchanged, but goes from the container and from newly encoded video. "BPS-eng" goes and
// "DURATIONS" stays, so a name matches whole or with a dash and suffix, not as a mere prefix.
struct TagCase {
    const char* key;
    TagTarget target;
    bool kept;
};

// Tags of the old encoding or of the old file's statistics are left behind, in any case and with a
// language; what describes the content stays.
const TagCase tagCases[] = {
    {"title", TagTarget::encodedVideo, true},
    {"language", TagTarget::copiedStream, true},
    {"ENCODER", TagTarget::encodedVideo, false},
    {"encoder", TagTarget::copiedStream, true},
    {"Encoder", TagTarget::container, false},
    {"ALPHA_MODE", TagTarget::encodedVideo, false},
    {"BPS", TagTarget::encodedVideo, false},
    {"BPS-eng", TagTarget::copiedStream, false},
    {"DURATION", TagTarget::copiedStream, false},
    {"NUMBER_OF_FRAMES", TagTarget::encodedVideo, false},
    {"NUMBER_OF_BYTES-fin", TagTarget::copiedStream, false},
    {"_STATISTICS_WRITING_APP", TagTarget::encodedVideo, false},
    {"_statistics_tags", TagTarget::copiedStream, false},
    {"DURATIONS", TagTarget::copiedStream, true},
    {"comment", TagTarget::container, true},
};

TEST(StreamTags, AreCopiedButThoseOfTheOldEncoding) {
    for (const TagCase& c : tagCases) {
        // Fresh dictionaries for each case, so a tag kept in one cannot answer the lookup of the
        // next.
        Dictionary from;
        Dictionary to;
        av_dict_set(from.address(), c.key, "value", 0);
        copyLastingTags(to.address(), from.get(), c.target);
        // av_dict_get ignores case unless told otherwise; with the flag, a kept tag must also keep
        // its spelling.
        EXPECT_EQ(av_dict_get(to.get(), c.key, nullptr, AV_DICT_MATCH_CASE) != nullptr, c.kept) << c.key;
    }
}

TEST(StreamCopy, CopiesEveryChapterWithItsTimesAndTitle) {
    InputStreams input;
    AVFormatContext& in = input.context();
    const char* titles[] = {"Opening", "Credits"};
    // The array and the chapters come from FFmpeg's allocator because avformat_free_context
    // releases them with its counterpart; new or malloc would not match.
    in.chapters = static_cast<AVChapter**>(av_calloc(2, sizeof(AVChapter*)));
    ASSERT_NE(in.chapters, nullptr);
    for (int i = 0; i < 2; ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        ASSERT_NE(chapter, nullptr);
        // The count rises as soon as a chapter is in the array, so if a later assertion leaves the
        // test, the context frees just what was added.
        in.chapters[in.nb_chapters++] = chapter;
        chapter->id = 10 + i;
        chapter->time_base = AVRational{1, 1000};
        // The chapters run from 0 to 1500 and from 2000 to 3500. The gap between them means an end
        // made up from the next start would be caught, as ids 10 and 11 catch a renumbering from
        // zero.
        chapter->start = 2000 * i;
        chapter->end = 2000 * i + 1500;
        av_dict_set(&chapter->metadata, "title", titles[i], 0);
    }
    AVFormatContext* made = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&made, nullptr, "matroska", nullptr), 0);
    const OutputContext out(made);
    copyChapters(*out, in);
    ASSERT_EQ(out->nb_chapters, 2u);
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE("chapter " + std::to_string(i));
        const AVChapter& chapter = *out->chapters[i];
        EXPECT_EQ(chapter.id, 10 + i);
        EXPECT_EQ(av_cmp_q(chapter.time_base, AVRational{1, 1000}), 0);
        EXPECT_EQ(chapter.start, 2000 * i);
        EXPECT_EQ(chapter.end, 2000 * i + 1500);
        const AVDictionaryEntry* title = av_dict_get(chapter.metadata, "title", nullptr, 0);
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(title->value, titles[i]);
    }
}

// --- Image files ---------------------------------------------------------------------------------

TEST(ImageFiles, ASequenceIsAnImageMuxerWithAFrameNumberInTheName) {
    const AVOutputFormat* images = av_guess_format("image2", nullptr, nullptr);
    const AVOutputFormat* matroska = av_guess_format("matroska", nullptr, nullptr);
    ASSERT_NE(images, nullptr);
    ASSERT_NE(matroska, nullptr);
    EXPECT_TRUE(isImageMuxer(*images));
    EXPECT_FALSE(isImageMuxer(*matroska));
    struct Name {
        std::string path;
        bool sequence;
    };
    // FFmpeg reads %d and %0Nd as the frame number and %% as a plain percent sign; a lone % before
    // a dot is neither, so the last two names hold no number.
    for (const Name& name : std::vector<Name>{{"out/%04d.png", true},
                                              {"frame-%d.png", true},
                                              {"shot%03d-final.png", true},
                                              {"still.png", false},
                                              {"100%.png", false},
                                              {"100%%.png", false}}) {
        EXPECT_EQ(namesImageSequence(*images, name.path), name.sequence) << name.path;
        // The same names under a muxer that is not for images make no sequence, even with a number
        // in them.
        EXPECT_FALSE(namesImageSequence(*matroska, name.path)) << name.path << " as Matroska";
    }
}

// What the image muxer would write: frame `frame`'s file under the temporary pattern.
std::string writeFrame(const ImageSequenceFiles& files, int frame, const std::string& bytes) {
    char name[1024];
    // The call fails when the pattern has no frame number or the name does not fit the buffer.
    // With %04d, frame 7 becomes 0007.png.
    EXPECT_GE(av_get_frame_filename(name, sizeof name, files.temporaryPattern().c_str(), frame), 0);
    writeFile(name, bytes);
    return std::filesystem::path(name).filename().string();
}

TEST(ImageFiles, ASequenceIsWrittenAsideAndMovedIntoPlaceOnCommit) {
    TempDir dir;
    writeFile(dir / "0007.png", "earlier");
    ImageSequenceFiles files(dir / "%04d.png", ExistingOutput::replace);
    const std::filesystem::path temporary(files.temporaryPattern());
    EXPECT_EQ(temporary.filename(), "%04d.png");
    // The pattern keeps its file name but lies one directory down, inside the destination:
    // dir/.frames.tmp-.../%04d.png.
    EXPECT_EQ(temporary.parent_path().parent_path(), std::filesystem::path(dir.str()));
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix; what follows it in the name is left open.
    EXPECT_EQ(temporary.parent_path().filename().string().rfind(".frames.tmp-", 0), 0u);
    // Frames 7 and 12 neither start at one nor follow each other, so a commit that counted up from
    // the first frame would miss a file.
    EXPECT_EQ(writeFrame(files, 7, "seven"), "0007.png");
    EXPECT_EQ(writeFrame(files, 12, "twelve"), "0012.png");
    EXPECT_EQ(readFile(dir / "0007.png"), "earlier") << "until the commit";

    files.commit();
    EXPECT_EQ(readFile(dir / "0007.png"), "seven");
    EXPECT_EQ(readFile(dir / "0012.png"), "twelve");
    std::vector<std::string> entries = dir.entries();
    std::sort(entries.begin(), entries.end());
    // The listing includes directories, so this also shows that the temporary one is gone after
    // the commit.
    EXPECT_EQ(entries, (std::vector<std::string>{"0007.png", "0012.png"}));
}

// A sequence of frames 1 and 2 written beside an earlier file of one of its names.
struct SequenceBesideAnEarlierFile {
    SequenceBesideAnEarlierFile(const std::string& earlier, ExistingOutput existing) {
        writeFile(dir / earlier, "earlier");
        files.emplace(dir / "%04d.png", existing);
        writeFrame(*files, 1, "one");
        writeFrame(*files, 2, "two");
    }
    // Declared before files and so destroyed after it: the sequence can still clear its temporary
    // directory while this one exists.
    TempDir dir;
    // Optional so that it can be made after the earlier file is written, and destroyed by a test
    // at a moment of its choosing.
    std::optional<ImageSequenceFiles> files;
};

TEST(ImageFiles, WithoutCommitNoFileOfTheSequenceIsLeft) {
    SequenceBesideAnEarlierFile sequence("0001.png", ExistingOutput::replace);
    // Destroys the sequence uncommitted, which must take the temporary directory and both written
    // frames with it.
    sequence.files.reset();
    EXPECT_EQ(sequence.dir.entries(), std::vector<std::string>{"0001.png"});
    EXPECT_EQ(readFile(sequence.dir / "0001.png"), "earlier");
}

TEST(ImageFiles, RefusingExistingFilesMovesNoneOfTheSequence) {
    // The clash is on the second frame: a commit that checked each file just before moving it
    // would already have put 0001.png in place, which the check at the end would find.
    SequenceBesideAnEarlierFile sequence("0002.png", ExistingOutput::refuse);
    try {
        sequence.files->commit();
        ADD_FAILURE() << "committed over an existing file";
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(sequence.dir / "0002.png" + ": exists already", 0), 0u)
            << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(sequence.dir / "0001.png"));
    EXPECT_EQ(readFile(sequence.dir / "0002.png"), "earlier");
}

TEST(ImageFiles, TheFrameNumberBelongsInTheFileNameAndTheDirectoryMustExist) {
    TempDir dir;
    // The directory really exists under this literal name, so the exception must come from the
    // number in it and not from a missing directory.
    std::filesystem::create_directory(dir / "take%d");
    EXPECT_THROW(ImageSequenceFiles(dir / "take%d/%04d.png", ExistingOutput::replace),
                 FrameNumberInDirectory);
    try {
        ImageSequenceFiles files(dir / "missing/%04d.png", ExistingOutput::replace);
        ADD_FAILURE() << "made a sequence in a missing directory";
    } catch (const RunError& error) {
        // What follows the path is left unchecked; the path and colon must open the message.
        EXPECT_EQ(std::string(error.what()).rfind(dir / "missing/%04d.png: ", 0), 0u) << error.what();
    }
    // Neither failed constructor may leave anything behind, be it a temporary directory or the
    // missing one created on the way.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"take%d"});
}

}  // namespace
}  // namespace media
