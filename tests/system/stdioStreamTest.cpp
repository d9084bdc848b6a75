/*
 * Checks an SDL_RWops stream that reads a stdio file through a buffer of its own. The fixture
 * writes patterned bytes to a temporary folder, opens a stream on them and closes it after the
 * test, so results can be compared with slices of the same string. The file handle runs ahead of
 * the reader, so the seek, tell and size checks are about the reader's position. Two plain tests
 * work without the fixture: one provokes open errors, the other wraps a FILE* it keeps, to watch
 * how far the handle moves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/tempDir.h"
#include "system/stdioStream.h"

namespace stdioStreamTest {

// The i / 251 term shifts the sequence by one every 251 bytes. With i * 7 alone the bytes would
// repeat every 256, and data from a wrong offset could still match; here byte 0 is 0 but byte 256
// is 1.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A file longer than two buffers, so reads cross refills.
class StreamFile : public testing::Test {
protected:
    void SetUp() override {
        // Two whole buffers and a tail of 4099 bytes, so reading to the end also meets a partly
        // filled buffer.
        m_data = Pattern(2 * STDIOSTREAM_BUFFER_SIZE + 4099);
        m_path = m_dir.Write("music.ogg", m_data);
        m_pStream = qelStdioStream_FromFile(m_path.c_str());
        ASSERT_NE(m_pStream, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp failed, and then there is no stream to
        // close.
        if (m_pStream) {
            EXPECT_EQ(SDL_RWclose(m_pStream), 0);
        }
    }

    // With an object size of 1 the returned count is in bytes, so the string is cut to what
    // arrived and is empty at the end of the file.
    std::string Read(size_t bytes) {
        std::string out(bytes, '\0');
        size_t got = SDL_RWread(m_pStream, out.data(), 1, bytes);
        out.resize(got);
        return out;
    }

    TempDir m_dir;
    std::string m_data;
    std::string m_path;
    SDL_RWops* m_pStream = nullptr;
};

TEST(Stream, FromFileReportsAMissingPathOrFile) {
    EXPECT_EQ(qelStdioStream_FromFile(nullptr), nullptr);
    EXPECT_STREQ(SDL_GetError(), "SDL_RWFromFile(): No file or no mode specified");
    EXPECT_EQ(qelStdioStream_FromFile(""), nullptr);
    EXPECT_STREQ(SDL_GetError(), "SDL_RWFromFile(): No file or no mode specified");

    TempDir dir;
    std::string missing = dir.File("absent.ogg");
    EXPECT_EQ(qelStdioStream_FromFile(missing.c_str()), nullptr);
    EXPECT_EQ(std::string(SDL_GetError()), "Couldn't open " + missing);
}

TEST_F(StreamFile, SmallAndLargeReadsAcrossRefillsReturnTheFileInOrder) {
    std::string got;
    for (int i = 0; i < 300; i++) got += Read(3001);           // many small reads crossing the first refill
    got += Read(STDIOSTREAM_BUFFER_SIZE + 12345);              // one read larger than a whole buffer
    got += Read(m_data.size());                                // the rest, asking for more than is left
    EXPECT_EQ(got.size(), m_data.size());
    EXPECT_TRUE(got == m_data);
    EXPECT_EQ(Read(10), "");  // at the end
}

TEST_F(StreamFile, ReadPastTheEndReturnsTheWholeObjectsObtained) {
    ASSERT_EQ(SDL_RWseek(m_pStream, -10, RW_SEEK_END), static_cast<Sint64>(m_data.size() - 10));
    char objects[3][4];
    // Ten bytes are left: two whole objects of four, and two bytes over that do not count.
    EXPECT_EQ(SDL_RWread(m_pStream, objects, 4, 3), 2u);
    EXPECT_EQ(std::string(objects[0], 8), m_data.substr(m_data.size() - 10, 8));
    EXPECT_EQ(SDL_RWread(m_pStream, objects, 4, 1), 0u);
}

TEST_F(StreamFile, SeeksLandWhereTheReaderIsNotWhereTheFileIs) {
    struct Case {
        int64 offset;
        int whence;
        size_t expected;
    };
    // Each case starts after 100 bytes have been handed out (the file itself is a buffer ahead).
    const Case cases[] = {
        {-10, RW_SEEK_CUR, 90},
        {10, RW_SEEK_CUR, 110},
        {0, RW_SEEK_CUR, 100},
        {static_cast<int64>(STDIOSTREAM_BUFFER_SIZE) + 5, RW_SEEK_CUR, STDIOSTREAM_BUFFER_SIZE + 105},
        {12345, RW_SEEK_SET, 12345},
        {-4000, RW_SEEK_END, m_data.size() - 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " whence " << c.whence);
        // The cases share one stream, so each rewinds first and does not depend on where the last
        // one ended.
        ASSERT_EQ(SDL_RWseek(m_pStream, 0, RW_SEEK_SET), 0);
        ASSERT_EQ(Read(100), m_data.substr(0, 100));
        EXPECT_EQ(SDL_RWseek(m_pStream, c.offset, c.whence), static_cast<Sint64>(c.expected));
        // The returned offset alone would not show that the buffered bytes were repositioned too;
        // the data does.
        EXPECT_EQ(Read(50), m_data.substr(c.expected, 50));
    }
}

TEST_F(StreamFile, ReadingAfterEndOfFileWorksAgainOnceSeekedBack) {
    // Asking for one byte too many makes the reader run into the end instead of stopping exactly
    // at it.
    EXPECT_EQ(Read(m_data.size() + 1).size(), m_data.size());
    EXPECT_EQ(SDL_RWseek(m_pStream, 7, RW_SEEK_SET), 7);
    EXPECT_EQ(Read(20), m_data.substr(7, 20));
}

TEST_F(StreamFile, SizeIsTheFileLengthAndKeepsThePosition) {
    ASSERT_EQ(Read(333), m_data.substr(0, 333));
    EXPECT_EQ(SDL_RWsize(m_pStream), static_cast<Sint64>(m_data.size()));
    EXPECT_EQ(SDL_RWtell(m_pStream), 333);
    EXPECT_EQ(Read(10), m_data.substr(333, 10));
}

TEST_F(StreamFile, WritingWritesNothing) {
    const char text[] = "overwrite";
    EXPECT_EQ(SDL_RWwrite(m_pStream, text, 1, sizeof(text)), 0u);
    EXPECT_EQ(Read(20), m_data.substr(0, 20));
    EXPECT_TRUE(m_dir.Read("music.ogg") == m_data);
}

TEST(Stream, AReadOfNothingLeavesTheFileUntouched) {
    TempDir dir;
    std::string path = dir.Write("short.bin", "0123456789");
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Wrapping a FILE* the test still holds lets ftell show whether the stream touched the file.
    SDL_RWops* stream = qelStdioStream_FromFP(file);
    ASSERT_NE(stream, nullptr);

    char byte = 0;
    // A zero count and a zero object size are both empty requests, and neither may cause a refill.
    EXPECT_EQ(SDL_RWread(stream, &byte, 1, 0), 0u);
    EXPECT_EQ(SDL_RWread(stream, &byte, 0, 5), 0u);
    EXPECT_EQ(std::ftell(file), 0);
    EXPECT_EQ(SDL_RWread(stream, &byte, 1, 1), 1u);
    EXPECT_EQ(byte, '0');
    EXPECT_EQ(std::ftell(file), 10);  // one refill took everything

    EXPECT_EQ(SDL_RWclose(stream), 0);  // closes the file too
}

}  // namespace stdioStreamTest
