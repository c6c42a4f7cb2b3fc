// bench_music - prints what the music player costs.
//
// 1. The mixer: nanoseconds per voice-frame (fastest of five rounds) of MixVoices over 32 voices playing looping samples
//    in 884-frame blocks, with settled gains (the common case) and with a gain ramp always running,
//    from the loader's float copy of the sample (what songs play) and, settled, from the 16-bit values.
// 2. Rendering whole modules: xmrender (one pass) against openmpt123 and xmp with the reference
//    command lines of the fixture corpus (16-bit stereo 44100 Hz, linear interpolation), each run
//    as a child process on one core, timed by the CPU time it used; speed is song time / CPU time
//    (x real time), and the ratios show how many times faster xmrender is.
//
//   bench_music [MODULE...]   (default: the 4-, 16- and 32-channel songs of the fixture corpus)
//
// Single-threaded apart from the child processes. Allocates its own voices' samples and buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "music/mixer.h"
#include "music/music_player.h"
#include "music/song.h"

namespace {

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- mixer ------------------------------------------------------------------------------------

// floatCopy: the sample carries the float copy the loader makes for every loaded sample (what a
// song plays); without it the mixer reads the 16-bit values (hand-made samples).
double MixerNsPerVoiceFrame(bool ramping, bool floatCopy)
{
    const int voices = 32, frames = 884;
    const uint32_t length = 4096;
    static std::vector<int16_t> data(length + SAMPLE_PADDING);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = (int16_t)(seed >> 16);
    }
    data[length] = data[0];
    static std::vector<float> floats;
    floats.assign(data.begin(), data.end());
    static Sample smp;
    smp.data = data.data();
    smp.mixValues = floatCopy ? floats.data() : nullptr;
    smp.length = length;
    smp.loopStart = 0;
    smp.loopLength = length;
    smp.loopType = LOOP_FORWARD;
    MusicPlayer player;  // the mixer's voices
    std::memset(static_cast<void*>(player.VoiceTable), 0, sizeof(player.VoiceTable));
    SetRampFrames(&player, 44100);
    for (int i = 0; i < voices; ++i) {
        Voice& v = player.VoiceTable[i];
        v.index = i;
        v.sample = &smp;
        v.direction = 1;
        uint64_t step = (uint64_t)((0.25 + 0.06 * i) * 4294967296.0);  // 0.25 .. 2.1
        v.step = (int32_t)(step >> 32);
        v.stepFraction = (uint32_t)step;
        v.leftGain = v.rampTargetLeft = (40 + i) << GAIN_FRACTION_BITS;
        v.rightGain = v.rampTargetRight = (90 - i) << GAIN_FRACTION_BITS;
        v.currentLeft = v.leftGain * 256;
        v.currentRight = v.rightGain * 256;
    }
    std::vector<float> buffer(2 * frames + 4);
    float* out = buffer.data();
    // Five rounds of about 0.3 s; the fastest stands (other work on the machine only slows down).
    double best = 1e30;
    int calls = 0;
    for (int round = 0; round < 5; ++round) {
        int roundCalls = 0;
        double start = NowSeconds(), elapsed = 0;
        do {
            for (int k = 0; k < 50; ++k) {
                if (ramping)
                    for (int i = 0; i < voices; ++i) {  // a new target every block keeps a ramp running
                        player.VoiceTable[i].leftGain = ((calls + k + i) & 1 ? 20 : 120) << GAIN_FRACTION_BITS;
                        player.VoiceTable[i].rightGain = ((calls + k + i) & 1 ? 110 : 30) << GAIN_FRACTION_BITS;
                    }
                MixVoices(&player, out, frames);
            }
            calls += 50;
            roundCalls += 50;
            elapsed = NowSeconds() - start;
        } while (elapsed < 0.3);
        double ns = elapsed * 1e9 / ((double)roundCalls * frames * voices);
        if (ns < best)
            best = ns;
    }
    volatile float sink = buffer[7];
    (void)sink;
    return best;
}

// ---- whole-module renders ---------------------------------------------------------------------

struct RunResult {
    bool ok = false;
    double cpu = 0;      // user + system seconds of the child
    double wall = 0;
    double audio = 0;    // seconds of audio in the WAV it wrote
};

double WavSeconds(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || st.st_size <= 44)
        return 0;
    return (double)(st.st_size - 44) / (44100.0 * 4);
}

RunResult RunChild(const std::vector<std::string>& args, const std::string& wav)
{
    RunResult r;
    unlink(wav.c_str());
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    double start = NowSeconds();
    pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid)
        return r;
    r.wall = NowSeconds() - start;
    r.cpu = (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + (double)ru.ru_stime.tv_sec +
            ru.ru_stime.tv_usec * 1e-6;
    r.audio = WavSeconds(wav);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.audio > 0;
    return r;
}

// Keeps the faster of two runs of the same tool.
void Keep(RunResult& best, const RunResult& run)
{
    if (run.ok && (!best.ok || run.cpu < best.cpu))
        best = run;
}

void PrintRun(const char* who, const RunResult& r)
{
    if (!r.ok) {
        std::printf("  %-11s  failed or not installed\n", who);
        return;
    }
    std::printf("  %-11s  %7.1f s audio  %6.2f s cpu  %6.2f s wall  %7.1f x real time\n", who,
                r.audio, r.cpu, r.wall, r.audio / r.cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    std::printf("mixer (32 voices, 884-frame blocks, linear interpolation)\n");
    std::printf("  settled gains   %6.2f ns per voice-frame\n", MixerNsPerVoiceFrame(false, true));
    std::printf("  ramp running    %6.2f ns per voice-frame\n", MixerNsPerVoiceFrame(true, true));
    std::printf("  settled gains   %6.2f ns per voice-frame from 16-bit values (no float copy)\n",
                MixerNsPerVoiceFrame(false, false));

    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i)
        modules.push_back(argv[i]);
    if (modules.empty()) {
        std::string dir = std::string(KRY_FIXTURES_DIR) + "/xm/songs/";
        for (const char* name : {"rfchip001.xm", "jngl.xm", "2t2m_spa.xm"})
            modules.push_back(dir + name);
    }

    char tmpl[] = "/tmp/bench_music_XXXXXX";
    const char* tmp = mkdtemp(tmpl);
    if (!tmp) {
        std::printf("cannot make a temporary folder\n");
        return 1;
    }
    std::printf("\none pass per module, 16-bit stereo 44100 Hz, linear interpolation; CPU time of "
                "each child process (least of 3 rounds)\n");
    for (const std::string& module : modules) {
        if (access(module.c_str(), R_OK) != 0) {
            std::printf("%s: missing, skipped\n", module.c_str());
            continue;
        }
        std::printf("%s\n", module.c_str());
        std::string ours = std::string(tmp) + "/xmrender.wav";
        std::string mpt = std::string(tmp) + "/openmpt.wav";
        std::string xmp = std::string(tmp) + "/xmp.wav";
        // Three interleaved rounds; the least CPU time of each tool stands (the machine may be busy).
        RunResult a, b, c;
        for (int round = 0; round < 3; ++round) {
            Keep(a, RunChild({KRY_XMRENDER, "--one-pass", module, ours}, ours));
            Keep(b, RunChild({"openmpt123", "--batch", "-q", "--samplerate", "44100",
                                "--channels", "2", "--no-float", "--filter", "2", "--stereo", "100",
                                "--ramping", "-1", "--gain", "0", "--dither", "0", "--repeat", "0",
                                "-o", mpt, "--force", module}, mpt));
            Keep(c, RunChild({"xmp", "--norc", "--nocmd", "-q", "-f", "44100", "-b", "16", "-i",
                                "linear", "-P", "100", "-a", "1", "-d", "wav", "-o", xmp, module},
                              xmp));
        }
        PrintRun("xmrender", a);
        PrintRun("openmpt123", b);
        PrintRun("xmp", c);
        if (a.ok) {
            double ours_speed = a.audio / a.cpu;
            if (b.ok)
                std::printf("  xmrender vs openmpt123: %.2f x as fast\n", ours_speed / (b.audio / b.cpu));
            if (c.ok)
                std::printf("  xmrender vs xmp:        %.2f x as fast\n", ours_speed / (c.audio / c.cpu));
        }
        unlink(ours.c_str());
        unlink(mpt.c_str());
        unlink(xmp.c_str());
    }
    rmdir(tmp);
    return 0;
}
