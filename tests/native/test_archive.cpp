/*
 * Checks ArchiveWriter and ArchiveReader against in-memory sinks and sources. The writer tests pin
 * the byte order, the 4096-byte blocks the sink receives and how a refused write ends the output.
 * The reader tests pin how words are put together from short reads, how end of data differs from a
 * read error, and what TakeBuffered hands out. Longer test data comes from PatternBytes, which
 * does not use the writer, and the call sizes recorded by MemorySink and MemorySource show when a
 * buffer is flushed or filled.
 */
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <limits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryStreams.h"
#include "model/Archive.h"

using ::testing::ElementsAre;

namespace {

// One 32-bit pattern in three forms: unsigned, signed and as stored. For example 0xFFFFFFFB is -5
// and is stored as FB FF FF FF.
struct WordBytes {
    std::uint32_t word;
    std::int32_t asSigned;
    Bytes bytes;
};

class ArchiveWordEncoding : public ::testing::TestWithParam<WordBytes> {};

const WordBytes kWordBytes[] = {
    {0x00000000u, 0, {0x00, 0x00, 0x00, 0x00}},
    {0x00000001u, 1, {0x01, 0x00, 0x00, 0x00}},
    {0x12345678u, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
    {0x000000C8u, 200, {0xC8, 0x00, 0x00, 0x00}},
    {0xFFFFFFFBu, -5, {0xFB, 0xFF, 0xFF, 0xFF}},
    {0xFFFFFFFFu, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
    {0x7FFFFFFFu, std::numeric_limits<std::int32_t>::max(), {0xFF, 0xFF, 0xFF, 0x7F}},
    {0x80000000u, std::numeric_limits<std::int32_t>::min(), {0x00, 0x00, 0x00, 0x80}},
};

TEST_P(ArchiveWordEncoding, UnsignedWordIsWrittenLowByteFirst) {
    MemorySink sink;
    ArchiveWriter writer(sink);
    writer.WriteU32(GetParam().word);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(sink.bytes, GetParam().bytes);
}

TEST_P(ArchiveWordEncoding, SignedWordIsWrittenAsTwosComplement) {
    MemorySink sink;
    ArchiveWriter writer(sink);
    writer.WriteI32(GetParam().asSigned);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(sink.bytes, GetParam().bytes);
}

TEST_P(ArchiveWordEncoding, BytesReadBackAsUnsignedAndSignedWords) {
    // The same four bytes twice, because each read moves on: the first copy is read unsigned, the
    // second signed.
    MemorySource source(Concat({GetParam().bytes, GetParam().bytes}));
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    std::int32_t asSigned = 0;
    ASSERT_TRUE(reader.ReadU32(word));
    ASSERT_TRUE(reader.ReadI32(asSigned));
    EXPECT_EQ(word, GetParam().word);
    EXPECT_EQ(asSigned, GetParam().asSigned);
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::Ok);
}

INSTANTIATE_TEST_SUITE_P(Values, ArchiveWordEncoding, ::testing::ValuesIn(kWordBytes));

// Word i carries a value that differs in every byte, so a misplaced block shows.
std::uint32_t PatternWord(std::size_t i) {
    // Word 0 is 0x00010203 and word 1 is 0x01020304. The multiplier is odd, so modulo 2^32 two
    // different indexes below 2^32 give different words, and a lost, repeated or swapped word
    // changes the data.
    return static_cast<std::uint32_t>(i) * 0x01010101u + 0x00010203u;
}

Bytes PatternBytes(std::size_t wordCount) {
    Bytes bytes;
    for (std::size_t i = 0; i < wordCount; ++i) {
        const Bytes one = LittleEndianWords({PatternWord(i)});
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// The sizes of the sink's writes, in order, seen before Close and again after it; the second list
// includes the first. The name also becomes the test name, so it must be unique and made of
// letters, digits or underscores.
struct BlockCase {
    const char* name;
    std::size_t wordCount;
    std::vector<std::size_t> writesBeforeClose;
    std::vector<std::size_t> writesAfterClose;

    friend void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }
};

class ArchiveWriterBlocks : public ::testing::TestWithParam<BlockCase> {};

// A full block is not sent when its last word arrives but when the next word finds no room, or at
// Close. So 1024 words, 4096 bytes, cause no write before Close, while 1025 cause one write of
// 4096 and leave 4 bytes for Close.
TEST_P(ArchiveWriterBlocks, SinkSeesWholeBlocksThenTheRemainderAtClose) {
    const BlockCase& c = GetParam();
    MemorySink sink;
    ArchiveWriter writer(sink);
    for (std::size_t i = 0; i < c.wordCount; ++i) {
        writer.WriteU32(PatternWord(i));
    }
    EXPECT_EQ(sink.writeSizes, c.writesBeforeClose);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(sink.writeSizes, c.writesAfterClose);
    EXPECT_EQ(sink.bytes, PatternBytes(c.wordCount));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ArchiveWriterBlocks,
    ::testing::Values(BlockCase{"Nothing", 0, {}, {}},
                      BlockCase{"OneWord", 1, {}, {4}},
                      BlockCase{"OneWordShortOfABlock", 1023, {}, {4092}},
                      BlockCase{"ExactlyOneBlock", 1024, {}, {4096}},
                      BlockCase{"OneBlockAndAWord", 1025, {4096}, {4096, 4}},
                      BlockCase{"ExactlyTwoBlocks", 2048, {4096}, {4096, 4096}},
                      BlockCase{"TwoBlocksAndThreeWords", 2051, {4096, 4096},
                                {4096, 4096, 12}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

// sinkLimit is the number of bytes the sink takes in total, and expectedWriteCalls counts the
// refused write too. A case must produce more than sinkLimit bytes, since the test expects a
// failure with the sink filled to its limit.
struct WriteFailureCase {
    const char* name;
    std::size_t wordCount;
    std::size_t sinkLimit;
    std::size_t expectedWriteCalls;

    friend void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }
};

class ArchiveWriterFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(ArchiveWriterFailure, CloseFailsAndNoWriteFollowsTheFailedOne) {
    const WriteFailureCase& c = GetParam();
    MemorySink sink(c.sinkLimit);
    ArchiveWriter writer(sink);
    for (std::size_t i = 0; i < c.wordCount; ++i) {
        writer.WriteU32(PatternWord(i));
    }
    EXPECT_FALSE(writer.Close());
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(sink.writeSizes.size(), c.expectedWriteCalls);
    EXPECT_EQ(sink.bytes.size(), c.sinkLimit);
}

// Each word is 4 bytes. With 3000 words and a limit of 5000 the first block fits, the second keeps
// only 904 of its 4096 bytes and fails, and the remaining 3808 bytes are not offered, hence 2
// calls. With 1500 words the first block fills the limit of 4096 exactly and the 1904 bytes at
// Close are refused.
INSTANTIATE_TEST_SUITE_P(
    Limits, ArchiveWriterFailure,
    ::testing::Values(WriteFailureCase{"FirstBlockRefused", 3000, 0, 1},
                      WriteFailureCase{"FirstBlockCutShort", 3000, 100, 1},
                      WriteFailureCase{"SecondBlockCutShort", 3000, 5000, 2},
                      WriteFailureCase{"OnlyTheRemainderRefused", 1500, 4096, 2},
                      WriteFailureCase{"RemainderShortOfItsLastByte", 10, 39, 1}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return info.param.name; });

// The boundary beside the failure cases: 1025 words are 4100 bytes, sent as 4096 and 4, and the
// last write uses up the sink's room exactly.
TEST(ArchiveWriterFailure, CloseSucceedsWhenTheSinkTakesExactlyEveryByte) {
    MemorySink sink(4100);
    ArchiveWriter writer(sink);
    for (std::size_t i = 0; i < 1025; ++i) {
        writer.WriteU32(PatternWord(i));
    }
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(writer.Failed());
}

TEST(ArchiveWriterFailure, FailedIsSetAsSoonAsABlockIsRefusedBeforeClose) {
    MemorySink sink(0);
    ArchiveWriter writer(sink);
    for (std::size_t i = 0; i < 1024; ++i) {
        writer.WriteU32(PatternWord(i));
    }
    // The 1024 words only fill the buffer, so the sink has not been asked yet; the word after them
    // forces the block out and meets the refusal.
    EXPECT_FALSE(writer.Failed());
    writer.WriteU32(0);
    EXPECT_TRUE(writer.Failed());
}

// The parameter is the most bytes the source gives per read.
class ArchiveReaderShortReads : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ArchiveReaderShortReads, WordsSplitAcrossReadsAreReassembled) {
    // 2100 words are 8400 bytes, more than two blocks, so the buffer is refilled several times
    // even with large chunks.
    constexpr std::size_t kWords = 2100;
    MemorySource source(PatternBytes(kWords), GetParam());
    ArchiveReader reader(source);
    for (std::size_t i = 0; i < kWords; ++i) {
        std::uint32_t word = 0;
        ASSERT_TRUE(reader.ReadU32(word)) << "word " << i;
        ASSERT_EQ(word, PatternWord(i)) << "word " << i;
    }
    std::uint32_t extra = 0;
    EXPECT_FALSE(reader.ReadU32(extra));
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::EndOfData);
}

// The small chunks break words up. 4095 leaves word 1023 one byte short, and 4097 is more than the
// 4096 bytes the reader asks for, so there the request sets the size.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, ArchiveReaderShortReads,
                         ::testing::Values(1, 2, 3, 5, 7, 4095, 4097));

TEST(ArchiveReaderBlocks, SourceIsAskedForWholeBlocksInOnePass) {
    MemorySource source(PatternBytes(2500));  // 10000 bytes: two full blocks and a part
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 2500; ++i) {
        ASSERT_TRUE(reader.ReadU32(word));
    }
    // The third request is for a full block as well, although only 1808 bytes are left. There is
    // no fourth, because the loop stops at the last word and does not look for the end.
    EXPECT_THAT(source.requestedCapacities, ElementsAre(4096, 4096, 4096));
}

struct EndCase {
    const char* name;
    Bytes data;
    std::size_t completeWords;

    friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class ArchiveReaderEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ArchiveReaderEnd, PartialWordAtTheEndIsEndOfData) {
    const EndCase& c = GetParam();
    MemorySource source(c.data);
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < c.completeWords; ++i) {
        ASSERT_TRUE(reader.ReadU32(word));
        EXPECT_EQ(word, PatternWord(i));
    }
    EXPECT_FALSE(reader.ReadU32(word));
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::EndOfData);
    // The second attempt uses the other read method, which shows that the failure belongs to the
    // reader and not to one call.
    std::int32_t signedWord = 0;
    EXPECT_FALSE(reader.ReadI32(signedWord)) << "the failure is not forgotten";
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::EndOfData);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, ArchiveReaderEnd,
    ::testing::Values(EndCase{"Empty", {}, 0},
                      EndCase{"OneByte", {0x01}, 0},
                      EndCase{"ThreeBytes", {0x01, 0x02, 0x03}, 0},
                      EndCase{"TwoWordsAndOneByte", Concat({PatternBytes(2), {0xAA}}), 2},
                      EndCase{"TwoWordsAndThreeBytes",
                              Concat({PatternBytes(2), {0xAA, 0xBB, 0xCC}}), 2},
                      EndCase{"BlockAndTwoBytes", Concat({PatternBytes(1024), {0xAA, 0xBB}}),
                              1024}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// failAt is the number of bytes delivered before the source starts to fail. readableWords is
// failAt / 4 rounded down: 4098 gives 1024 and leaves two bytes, 10 gives 2 and leaves two.
struct ReadErrorCase {
    const char* name;
    std::size_t failAt;
    std::size_t chunk;
    std::size_t readableWords;

    friend void PrintTo(const ReadErrorCase& c, std::ostream* out) { *out << c.name; }
};

class ArchiveReaderError : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(ArchiveReaderError, SourceErrorStopsReadingWithReadError) {
    const ReadErrorCase& c = GetParam();
    MemorySource source(PatternBytes(3000), c.chunk, c.failAt);
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < c.readableWords; ++i) {
        ASSERT_TRUE(reader.ReadU32(word)) << "word " << i;
        EXPECT_EQ(word, PatternWord(i));
    }
    EXPECT_FALSE(reader.ReadU32(word));
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::ReadError);
    EXPECT_FALSE(reader.ReadU32(word));
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::ReadError);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ArchiveReaderError,
    ::testing::Values(ReadErrorCase{"AtTheStart", 0, 4096, 0},
                      ReadErrorCase{"AfterTheFirstBlock", 4096, 4096, 1024},
                      ReadErrorCase{"InsideAWordWithShortReads", 4098, 3, 1024},
                      ReadErrorCase{"AfterAShortRead", 10, 1000, 2}),
    [](const ::testing::TestParamInfo<ReadErrorCase>& info) { return info.param.name; });

// A source that claims more bytes than it was given room for must not make the reader
// run past its buffer.
class OverclaimingSource : public ByteSource {
public:
    // Returns success without filling the buffer; only the count is wrong, so the reader has to
    // compare it with the capacity itself.
    bool Read(std::uint8_t*, std::size_t capacity, std::size_t& got) override {
        got = capacity + 1;
        return true;
    }
};

// Fails its first read and would deliver words afterwards.
class RecoveringSource : public ByteSource {
public:
    // A retry would get 16 good bytes, so a reader that forgot the failure would show itself by a
    // successful read.
    bool Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        ++calls;
        got = 0;
        if (calls == 1) {
            return false;
        }
        const Bytes words = PatternBytes(4);
        got = std::min(capacity, words.size());
        std::copy_n(words.begin(), got, data);
        return true;
    }
    int calls = 0;
};

TEST(ArchiveReaderError, ReaderDoesNotResumeAfterAReadError) {
    RecoveringSource source;
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    EXPECT_FALSE(reader.ReadU32(word));
    EXPECT_FALSE(reader.ReadU32(word));
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::ReadError);
    EXPECT_EQ(source.calls, 1);
}

TEST(ArchiveReaderError, SourceClaimingMoreThanItsCapacityIsAReadError) {
    OverclaimingSource source;
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    EXPECT_FALSE(reader.ReadU32(word));
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::ReadError);
}

// offset is wordsBefore * 4. records is what is left in the buffer divided by recordSize, rounded
// down and limited by maxRecords. One word read from a 4096-byte block leaves 4092 bytes, which is
// 255 records of 16. With chunks of 6, two words need two reads, 12 bytes, of which 4 remain: one
// record of 4, none of 16.
struct TakeCase {
    const char* name;
    std::size_t chunk;        // bytes the source hands out per read
    std::size_t wordsBefore;  // read with ReadU32 first
    std::size_t recordSize;
    std::size_t maxRecords;
    std::size_t records;      // expected to be handed out
    std::size_t offset;       // of the first of them in the data
    std::size_t readsBefore;  // reads the source saw before the take, which adds none

    friend void PrintTo(const TakeCase& c, std::ostream* out) { *out << c.name; }
};

class ArchiveReaderTakeBuffered : public ::testing::TestWithParam<TakeCase> {};

TEST_P(ArchiveReaderTakeBuffered, HandsOutTheWholeRecordsAlreadyBufferedAndMovesPastThem) {
    const TakeCase& c = GetParam();
    const Bytes data = PatternBytes(3000);
    MemorySource source(data, c.chunk);
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < c.wordsBefore; ++i) {
        ASSERT_TRUE(reader.ReadU32(word));
    }
    ASSERT_EQ(source.requestedCapacities.size(), c.readsBefore);

    const std::uint8_t* records = nullptr;
    ASSERT_EQ(reader.TakeBuffered(c.recordSize, c.maxRecords, records), c.records);
    EXPECT_EQ(source.requestedCapacities.size(), c.readsBefore) << "a take never reads";
    if (c.records > 0) {
        const std::size_t size = c.records * c.recordSize;
        EXPECT_EQ(Bytes(records, records + size),
                  Bytes(data.begin() + static_cast<std::ptrdiff_t>(c.offset),
                        data.begin() + static_cast<std::ptrdiff_t>(c.offset + size)));
    }
    // The next word is the one right after the last byte handed out.
    const std::size_t next = c.offset + c.records * c.recordSize;
    ASSERT_TRUE(reader.ReadU32(word));
    // The division is exact because every offset and record size in the table is a multiple of 4.
    EXPECT_EQ(word, PatternWord(next / 4));
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::Ok);
}

// Offsets and counts worked out by hand from the chunk and the words read before.
INSTANTIATE_TEST_SUITE_P(
    Buffers, ArchiveReaderTakeBuffered,
    ::testing::Values(
        TakeCase{"NothingBeforeTheFirstRead", 4096, 0, 16, 1000, 0, 0, 0},
        TakeCase{"RestOfAFullBlock", 4096, 1, 16, 1000, 255, 4, 1},
        TakeCase{"AtMostMaxRecords", 4096, 1, 16, 10, 10, 4, 1},
        TakeCase{"MaxZero", 4096, 1, 16, 0, 0, 4, 1},
        TakeCase{"ExactlyOneRecordLeft", 4096, 1020, 16, 1000, 1, 4080, 1},
        TakeCase{"RecordCutByTheBlockEdge", 4096, 1021, 16, 1000, 0, 4084, 1},
        TakeCase{"SmallerRecordFitsBeforeTheEdge", 4096, 1021, 12, 1000, 1, 4084, 1},
        TakeCase{"BlockUsedUp", 4096, 1024, 16, 1000, 0, 4096, 1},
        TakeCase{"ShortRead", 100, 1, 16, 1000, 6, 4, 1},
        TakeCase{"ShortReadOfUnevenLength", 101, 1, 16, 1000, 6, 4, 1},
        TakeCase{"AfterAWordThatStraddledReads", 6, 2, 4, 1000, 1, 8, 2},
        TakeCase{"LessThanARecordAfterAStraddle", 6, 2, 16, 1000, 0, 8, 2}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return info.param.name; });

TEST(ArchiveReaderTakeBuffered, HandsOutNothingOnceTheDataHasEnded) {
    MemorySource source(Concat({PatternBytes(2), {0xAA, 0xBB}}));
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    ASSERT_TRUE(reader.ReadU32(word));
    ASSERT_TRUE(reader.ReadU32(word));
    ASSERT_FALSE(reader.ReadU32(word));
    const std::uint8_t* records = nullptr;
    // Record size 1 is the strictest choice: the two bytes left over from the cut word would count
    // as two records if they were still on offer.
    EXPECT_EQ(reader.TakeBuffered(1, 1000, records), 0u);
    EXPECT_EQ(reader.Status(), ArchiveReadStatus::EndOfData);
}

TEST(ArchiveReaderTakeBuffered, HandsOutNothingAfterAReadError) {
    // The source delivers 6 bytes and then fails, so one word is read and two bytes remain when
    // the error comes.
    MemorySource source(PatternBytes(8), 4096, 6);
    ArchiveReader reader(source);
    std::uint32_t word = 0;
    ASSERT_TRUE(reader.ReadU32(word));
    ASSERT_FALSE(reader.ReadU32(word));
    ASSERT_EQ(reader.Status(), ArchiveReadStatus::ReadError);
    const std::uint8_t* records = nullptr;
    EXPECT_EQ(reader.TakeBuffered(1, 1000, records), 0u);
}

}  // namespace
