// Reading ".qsnd" files: keys, defaults, flags and envelopes from one table
// of texts; malformed files end the program with the parser's message; a
// missing file is remembered.

#include <functional>

#include "soundShaderTestSupport.h"

namespace soundShaderParseTest {

struct ParseCase {
    const char* name;
    std::string text;
    std::function<void(const qelSoundShader&)> check;
};

// Wraps a single entry in a fixed header, so a row varies just the entry. The first row checks the
// header's 20, 80 and 3, so these numbers and that row must change together.
std::string OneEntry(const std::string& inside) {
    return "sounds [1] = { volume_min = 20 volume_max = 80 type = 3 {" + inside + "} }";
}

// Differs from the neutral values 0.25, 1, 1 and 1 of the last row in each of the four keys, so a
// key that was not read shows up in the first row. The closing space lets a row append its own
// keys directly.
const std::string REQUIRED = "latentVolume = 0.5 latentPitch = 2 pitch_min = 0.9 pitch_max = 1.1 ";

std::vector<ParseCase> ParseCases() {
    return {
        {"keys and defaults", OneEntry("wavefile = \"x.wav\" " + REQUIRED),
         [](const qelSoundShader& s) {
             EXPECT_TRUE(s.loaded);
             EXPECT_EQ(s.volume_min, 20);
             EXPECT_EQ(s.volume_max, 80);
             EXPECT_EQ(s.type, 3);
             EXPECT_EQ(s.weight, 0);
             // ASSERT guards the index below. It returns from this lambda alone, which is allowed
             // since the lambda returns void, and the loop goes on to the next row.
             ASSERT_EQ(s.numEntries, 1);
             const qelSoundShaderEntry& e = s.entries[0];
             EXPECT_STREQ(e.wavefile.c_str(), "x.wav");
             // Keys the entry leaves out: delay 0, priority 50 and a random of 1, with which it is
             // certain to play.
             EXPECT_EQ(e.delay, 0);
             EXPECT_EQ(e.priority, 50);
             EXPECT_FLOAT_EQ(e.random, 1.0f);
             EXPECT_FLOAT_EQ(e.latentVolume, 0.5f);
             EXPECT_FLOAT_EQ(e.latentPitch, 2.0f);
             EXPECT_FLOAT_EQ(e.pitch_min, 0.9f);
             EXPECT_FLOAT_EQ(e.pitch_max, 1.1f);
             EXPECT_FLOAT_EQ(e.volumeEnvelope.max, 1.0f);
             EXPECT_FLOAT_EQ(e.volumeEnvelope.start, 1.0f);
             EXPECT_FLOAT_EQ(e.volumeEnvelope.end, 1.0f);
             EXPECT_EQ(e.volumeEnvelope.duration, 0);
             // The pan envelope rests at 0, where the volume envelope rests at 1.
             EXPECT_FLOAT_EQ(e.panEnvelope.max, 0.0f);
             EXPECT_EQ(e.flags, 0);
             // The entry has no type key of its own; the header's type 3 is handed on to it.
             EXPECT_EQ(e.type, 3);
         }},
        {"values and unknown tokens", OneEntry(REQUIRED + "delay = 7 priority = 90 random = 0.3 junk 5 ;"),
         [](const qelSoundShader& s) {
             const qelSoundShaderEntry& e = s.entries[0];
             EXPECT_EQ(e.delay, 7);
             EXPECT_EQ(e.priority, 90);
             EXPECT_FLOAT_EQ(e.random, 0.3f);
         }},
        {"flag keys set only above 0",
         OneEntry(REQUIRED + "bLooping = 0 bVoice = 1 bFullVolume = -1 bNeverFullVolume = 2 bUpdateNoEnvelope = 1"),
         [](const qelSoundShader& s) { EXPECT_EQ(s.entries[0].flags, SSF_VOICE | SSF_NEVERFULLVOLUME | SSF_UPDATENOENVELOPE); }},
        {"two names of one bit", OneEntry(REQUIRED + "bOneInstancePerSource = 1 bLimitToSource = 1"),
         [](const qelSoundShader& s) { EXPECT_EQ(s.entries[0].flags, SSF_ONEINSTANCEPERSOURCE); }},
        {"limit to source alone", OneEntry(REQUIRED + "bLimitToSource = 1 bEnablePitchEnvelope = 1"),
         [](const qelSoundShader& s) { EXPECT_EQ(s.entries[0].flags, SSF_ONEINSTANCEPERSOURCE | SSF_PITCHENVELOPE); }},
        {"envelopes",
         OneEntry(REQUIRED +
                  "volume_envelope = { max = 0.8 start = 1 end = 0.5 duration = 10 envStartTime = 3 odd }"
                  " pitch_envelope = { start = 2 } pan_envelope = { end = -1 duration = 4 }"),
         [](const qelSoundShader& s) {
             const qelSoundShaderEntry& e = s.entries[0];
             EXPECT_FLOAT_EQ(e.volumeEnvelope.max, 0.8f);
             EXPECT_FLOAT_EQ(e.volumeEnvelope.start, 1.0f);
             EXPECT_FLOAT_EQ(e.volumeEnvelope.end, 0.5f);
             EXPECT_EQ(e.volumeEnvelope.duration, 10);
             EXPECT_EQ(e.volumeEnvelope.envStartTime, 3);
             EXPECT_FLOAT_EQ(e.pitchEnvelope.start, 2.0f);
             // A block that gives one key keeps the defaults of the others: here start is 2 and
             // max stays 1.
             EXPECT_FLOAT_EQ(e.pitchEnvelope.max, 1.0f);
             EXPECT_FLOAT_EQ(e.panEnvelope.end, -1.0f);
             EXPECT_EQ(e.panEnvelope.duration, 4);
         }},
        {"a later entry's brace is skipped",
         "sounds [2] = { type = 1 weight = 4 { wavefile = \"a.wav\" " + REQUIRED + "} { wavefile = \"b.wav\" " +
             REQUIRED + "priority = 70 } }",
         [](const qelSoundShader& s) {
             ASSERT_EQ(s.numEntries, 2);
             EXPECT_EQ(s.weight, 4);
             EXPECT_STREQ(s.entries[1].wavefile.c_str(), "b.wav");
             EXPECT_EQ(s.entries[1].priority, 70);
             EXPECT_EQ(s.entries[0].priority, 50);
         }},
        {"no entries", "sounds [0] = { }",
         [](const qelSoundShader& s) {
             EXPECT_TRUE(s.loaded);
             EXPECT_EQ(s.numEntries, 0);
             // Type -1 means that none was declared. It passes here because there are no entries;
             // the fatal cases show the same gap ending the program once an entry exists.
             EXPECT_EQ(s.type, -1);
         }},
        // Left open: an entry without the four keys plays at full volume
        // (0.25 gives the factor 1) and pitch 1.
        {"neutral values for left-out keys", OneEntry("wavefile = \"x.wav\""),
         [](const qelSoundShader& s) {
             const qelSoundShaderEntry& e = s.entries[0];
             EXPECT_FLOAT_EQ(e.latentVolume, 0.25f);
             EXPECT_FLOAT_EQ(e.latentPitch, 1.0f);
             EXPECT_FLOAT_EQ(e.pitch_min, 1.0f);
             EXPECT_FLOAT_EQ(e.pitch_max, 1.0f);
         }},
    };
}

TEST_F(SoundShaderTest, ParsesTheTableOfTexts) {
    int32 index = 0;
    for (const ParseCase& c : ParseCases()) {
        SCOPED_TRACE(c.name);
        // Each row gets a new file name, because the manager remembers a shader by its path: a
        // second row under the same name would be checked against the first row's record.
        const std::string name = "sounds/shaders/case" + std::to_string(index++) + ".qsnd";
        m_dir.Write(name, c.text + "\n");
        c.check(*m_manager.FindShader(name.c_str()));
    }
}

TEST_F(SoundShaderTest, ShadersJoinTheirTypeListAndCountIds) {
    WriteShader("one.qsnd", 4, {Entry()});
    WriteShader("two.qsnd", 2, {Entry()});
    const qelSoundShader* one = m_manager.FindShader("sounds/shaders/one.qsnd");
    const qelSoundShader* two = m_manager.FindShader("sounds/shaders/two.qsnd");
    // Ids count up in the order of loading. Comparing the two keeps the test free of how many ids
    // were given before.
    EXPECT_EQ(two->id, one->id + 1);
    // Lists are indexed by type, so the highest type 4 makes five of them, 0 to 4; loading type 2
    // afterwards adds none.
    EXPECT_EQ(m_manager.NumTypeLists(), 5);
}

TEST_F(SoundShaderTest, AMissingFileIsRememberedAndNotOpenedAgain) {
    // A missing file still yields a record to point at, with loaded false and no entries, rather
    // than null.
    qelSoundShader* first = m_manager.FindShader("sounds/shaders/late.qsnd");
    EXPECT_FALSE(first->loaded);
    EXPECT_EQ(first->numEntries, 0);
    // Once the file exists it would parse; the remembered record answers.
    WriteShader("late.qsnd", 0, {Entry()});
    qelSoundShader* second = m_manager.FindShader("sounds/shaders/late.qsnd");
    EXPECT_EQ(second, first);
    EXPECT_FALSE(second->loaded);
    Play("late.qsnd");
    EXPECT_EQ(m_manager.PoolCount(), 0u);
}

// The text of a bad file and a regular expression searched for in what the dying process prints,
// hence the escaped brackets and braces.
struct FatalCase {
    const char* text;
    const char* message;
};

TEST_F(SoundShaderTest, MalformedFilesAreFatal) {
    // OpenAL's mixer thread runs while these die; the style goes back after.
    const std::string style = testing::FLAGS_gtest_death_test_style;
    // In this style each EXPECT_DEATH starts the test program anew and runs this test up to that
    // statement in the child, so the set-up and the file writing happen there again.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const FatalCase cases[] = {
        {"sound [1] = { }", "ParseShader: Expected 'sound', found sound"},
        {"sounds [1] { }", "Invalid token: \\{"},
        {"sounds 1] = { }", "Expected \\[, but found: 1"},
        {"sounds [x] = { }", "x is not a number"},
        {"sounds [1] = { type = a {", "a is not a number"},
        {"sounds [1] = { type = 1 { random = abc } }", "abc is not a float"},
        {"sounds [1] = { type = 1 { wavefile = abc } }", "Expected a string, but found: abc"},
        {"sounds [1] = { type = 65536 { } }", "sounds/shaders/bad.qsnd: type 65536 is above 65535"},
        {"sounds [1] = { type = 1 { delay = 1 ", "Expected \\}, but found"},
        // Every shader of the folder loads at start: a bad type must name its
        // file rather than reach an assertion.
        {"sounds [1] = { volume_min = 10 { } }", "sounds/shaders/bad.qsnd: a shader with entries declares no type"},
        {"sounds [2] = { type = -1 { } { } }", "sounds/shaders/bad.qsnd: type -1 is below 0"},
        {"sounds [1] = { weight = 2\n type = -70000 { } }", "sounds/shaders/bad.qsnd: type -70000 is below 0\n\\(line = 2"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.text);
        // One name can serve all rows: the parse that would make the manager remember it happens
        // in the child process, not in this one.
        m_dir.Write("sounds/shaders/bad.qsnd", std::string(c.text) + "\n");
        EXPECT_DEATH(m_manager.FindShader("sounds/shaders/bad.qsnd"), c.message);
    }
    testing::FLAGS_gtest_death_test_style = style;
}

}  // namespace soundShaderParseTest
