/*
 * Builds small AVI files by running the ffmpeg program and pairs each with the two halves of the
 * warning its playback should print. The table and the maker are joined only by the file names, so
 * a name changed in one must change in the other. The parts, a short raw frame and two tones, have
 * to be on disk before the ffmpeg runs that read them.
 */
#include "support/hostileMovies.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Success is the shell's exit status of 0, so a missing ffmpeg program counts as a failure too.
bool RunFFMpeg(const std::string& arguments, const std::filesystem::path& output) {
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " '" + output.string() + "'";
    return std::system(command.c_str()) == 0;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

const std::vector<HostileMovie>& HostileMovies() {
    static const std::vector<HostileMovie> movies = {
        {"huge.avi", "qelMoviePlayerFFMpeg::LoadVideo: ",
         ": frame size 16000 x 16000 is not between 1 x 1 and 4096 x 4096\n", false},
        {"switch.avi", "qelMoviePlayerFFMpeg::Play: ",
         ": the sound changes its channels, rate or sample format mid-file\n", false},
        {"nopicture.avi", "qelMoviePlayerFFMpeg::Play: ", ": no video frame could be decoded\n", true},
    };
    return movies;
}

bool MakeHostileMovies(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // One raw frame's bytes: far fewer than a 320 x 240 (or a 16000 x 16000)
    // frame needs, so the header's size is all the file holds of a picture
    // and nothing decodes.
    const std::filesystem::path shortFrame = folder / "short.yuv";
    std::ofstream(shortFrame, std::ios::binary) << std::string(4096, '\x40');
    const std::string rawFrame = "-f rawvideo -pix_fmt yuv420p -framerate 25 -video_size ";
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1";
    // Copying the video stores the bytes undecoded: 4096 of them, where 320 x 240 in yuv420p takes
    // 320 * 240 * 3 / 2 = 115200.
    const std::string withTone = " -i '" + shortFrame.string() + "' " + tone + " -c:v copy -c:a mp2 -ac 2";
    // MP2 frames carry their own channel mode: a stereo second, then a mono one.
    const std::filesystem::path stereo = folder / "stereo.mp2", mono = folder / "mono.mp2";
    const std::filesystem::path switching = folder / "switch.mp2";
    if (!RunFFMpeg(rawFrame + "16000x16000" + withTone, folder / "huge.avi") ||
        !RunFFMpeg(rawFrame + "320x240" + withTone, folder / "nopicture.avi") ||
        !RunFFMpeg(tone + " -ac 2 -c:a mp2 -f mp2", stereo) || !RunFFMpeg(tone + " -ac 1 -c:a mp2 -f mp2", mono)) {
        return false;
    }
    // The temporary stream closes as this statement ends, so the next ffmpeg run reads a complete
    // file.
    std::ofstream(switching, std::ios::binary) << ReadAll(stereo) << ReadAll(mono);
    // Copying the sound keeps the change of mode; encoding it again would give the track one
    // channel count.
    return RunFFMpeg("-f lavfi -i color=c=red:s=320x240:r=25:d=2 -f mp3 -i '" + switching.string() +
                         "' -c:v mpeg4 -c:a copy",
                     folder / "switch.avi");
}
