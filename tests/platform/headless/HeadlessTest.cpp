// The headless backend: virtual time, the virtual sound device whose callbacks run at the
// moments its buffers end, the WAV recording, the input queue and the screen.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/headless/HeadlessBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/System.h"
#include "platform/kernel/WaveOut.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

namespace plat {
namespace {

constexpr uint32_t Rate = 22050;
constexpr uint32_t Block = 2205;  // 100 ms at Rate

std::string TempPath(const std::string& name) { return ::testing::TempDir() + "headless_" + name; }

// A path in a folder that does not exist: the folder lies inside one made fresh (and so
// empty) for this call, so no machine can have it.
std::string MissingPath(const std::string& name) {
    std::string folder = ::testing::TempDir() + "headless_fresh_XXXXXX";
    EXPECT_NE(mkdtemp(folder.data()), nullptr);
    return folder + "/missing/" + name;
}

HeadlessOptions Recording(const std::string& path, AudioDevice audio = AudioDevice::Present) {
    HeadlessOptions options;
    options.audio = audio;
    options.recordPath = path;
    return options;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<unsigned char>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

class HeadlessTest : public ::testing::Test {
protected:
    void Start(HeadlessOptions options = {}) {
        backend = std::make_unique<HeadlessBackend>(std::move(options));
        SetBackend(backend.get());
    }
    void SetUp() override { Start(); }
    void TearDown() override {
        SetBackend(nullptr);
        backend.reset();
    }
    uint32_t Elapsed() const { return GetTickCount() - 1000; }

    std::unique_ptr<HeadlessBackend> backend;
};

// What each callback saw: one entry per callback.
struct Played {
    WaveHeader* header;
    uint32_t tick;
    std::thread::id thread;
    uint32_t flags;
};

// A minimal stream over the device, shaped like the organ's: buffers that stay queued, a
// callback that takes a waiting block (dataReady) and signals that it has (consumed).
struct Stream {
    static constexpr int Buffers = 2;
    WaveOutHandle device = nullptr;
    WaveHeader headers[Buffers];
    std::vector<int16_t> samples[Buffers];
    EventHandle dataReady = CreateEvent(EventReset::Auto, EventInitial::Clear);
    EventHandle consumed = CreateEvent(EventReset::Auto, EventInitial::Clear);
    std::atomic<bool> requeue{true};
    const int16_t* block = nullptr;  // handed over through dataReady/consumed
    int16_t next = 0;
    std::mutex logMutex;  // the test reads the log from its own thread
    std::vector<Played> log;

    ~Stream() {
        CloseEvent(dataReady);
        CloseEvent(consumed);
    }

    static void Callback(WaveOutHandle device, uint32_t message, void* instance, WaveHeader* header) {
        auto& self = *static_cast<Stream*>(instance);
        if (message != WaveOutDone) return;
        {
            std::lock_guard lock(self.logMutex);
            self.log.push_back({header, GetTickCount(), std::this_thread::get_id(), header->flags});
        }
        if (!self.requeue) return;
        auto* data = reinterpret_cast<int16_t*>(header->data);
        if (WaitForEvent(self.dataReady, 0) == WaitResult::Signalled) {
            std::copy(self.block, self.block + header->length / 2, data);
            SetEvent(self.consumed);
        } else {
            std::fill(data, data + header->length / 2, self.next);
        }
        ASSERT_EQ(WaveOutWrite(device, header), WaveOk);
    }

    uint32_t Open(uint32_t samplesPerBuffer = Block) {
        uint32_t result = WaveOutOpen(&device, MakePcmFormat(Rate), &Callback, this);
        if (result != WaveOk) return result;
        for (int i = 0; i < Buffers; ++i) {
            samples[i].assign(samplesPerBuffer, 0);
            headers[i].data = reinterpret_cast<char*>(samples[i].data());
            headers[i].length = samplesPerBuffer * 2;
            EXPECT_EQ(WaveOutPrepare(device, &headers[i]), WaveOk);
        }
        for (int i = 0; i < Buffers; ++i) EXPECT_EQ(WaveOutWrite(device, &headers[i]), WaveOk);
        return WaveOk;
    }

    // Hands a block over and waits for the callback to take it, like the frame loop.
    WaitResult Write(const int16_t* samplesToPlay) {
        block = samplesToPlay;
        SetEvent(dataReady);
        return WaitForEvent(consumed, 1000);
    }

    void Close() {
        requeue = false;
        EXPECT_EQ(WaveOutReset(device), WaveOk);
        for (auto& header : headers) EXPECT_EQ(WaveOutUnprepare(device, &header), WaveOk);
        EXPECT_EQ(WaveOutClose(device), WaveOk);
        device = nullptr;
    }

    std::vector<Played> Log() {
        std::lock_guard lock(logMutex);
        return log;
    }
};

TEST_F(HeadlessTest, ClockMovesOnlyWhileTheProgramWaits) {
    EXPECT_EQ(GetTickCount(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    Sleep(20);
    EXPECT_EQ(Elapsed(), 20u);
    Sleep(0);
    EXPECT_EQ(Elapsed(), 20u);
    backend->WaitForInput(7);  // nothing due: the idle wait runs its full length
    EXPECT_EQ(Elapsed(), 27u);
}

TEST_F(HeadlessTest, EventsInVirtualTime) {
    EventHandle autoEvent = CreateEvent(EventReset::Auto, EventInitial::Set);
    EventHandle manual = CreateEvent(EventReset::Manual, EventInitial::Clear);

    // Auto-reset: the first wait takes the signal, the next one times out.
    EXPECT_EQ(WaitForEvent(autoEvent, 0), WaitResult::Signalled);
    EXPECT_EQ(WaitForEvent(autoEvent, 0), WaitResult::TimedOut);
    EXPECT_EQ(Elapsed(), 0u) << "a wait with time-out 0 lets no time pass";
    SetEvent(autoEvent);
    EXPECT_EQ(WaitForEvent(autoEvent, 500), WaitResult::Signalled);
    EXPECT_EQ(Elapsed(), 0u) << "a set event ends the wait at once";

    // Manual-reset: stays set through any number of waits until reset.
    SetEvent(manual);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForEvent(manual, 10), WaitResult::Signalled);
    ResetEvent(manual);
    EXPECT_EQ(WaitForEvent(manual, 250), WaitResult::TimedOut);
    EXPECT_EQ(Elapsed(), 250u) << "a time-out ends at exactly its virtual moment";

    // A wait without end that nothing can end fails instead of hanging.
    EXPECT_EQ(WaitForEvent(manual, WaitForever), WaitResult::Failed);
    EXPECT_EQ(WaitForEvent(nullptr, 10), WaitResult::Failed);
    EXPECT_TRUE(CloseEvent(autoEvent));
    EXPECT_TRUE(CloseEvent(manual));
}

TEST_F(HeadlessTest, BuffersComeBackInOrderAtTheirEndsAsTheDevices) {
    Stream stream;
    ASSERT_EQ(stream.Open(), WaveOk);
    EXPECT_TRUE(stream.Log().empty()) << "nothing plays before time passes";
    Sleep(450);
    auto log = stream.Log();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].header, &stream.headers[i % 2]);
        EXPECT_EQ(log[i].tick, 1000 + 100 * (i + 1));
        EXPECT_EQ(log[i].thread, std::this_thread::get_id()) << "run by the clock's own thread";
        EXPECT_EQ(log[i].flags & (WaveHeaderDone | WaveHeaderQueued), WaveHeaderDone);
        EXPECT_EQ(log[i].thread, log[0].thread);
    }
    EXPECT_EQ(Elapsed(), 450u);
    stream.Close();
}

// A callback runs as the device's even on the clock's thread: its sleeps and waits move no
// time, it cannot close its own device, and a reset from inside it hands back at once.
TEST_F(HeadlessTest, ACallbackIsTheDevicesAndMovesNoTime) {
    struct Inside {
        WaveHeader header{};
        std::vector<int16_t> samples = std::vector<int16_t>(Block, 0);
        EventHandle never = CreateEvent(EventReset::Manual, EventInitial::Clear);
        std::vector<uint32_t> ticks;  // before and after the waits, per callback
        uint32_t closeResult = WaveOk;
        uint32_t resetResult = ~0u;
        int calls = 0;
        ~Inside() { CloseEvent(never); }
        static void Callback(WaveOutHandle device, uint32_t message, void* instance, WaveHeader* header) {
            auto& self = *static_cast<Inside*>(instance);
            if (message != WaveOutDone) return;
            if (++self.calls > 1) return;  // the buffer the reset below hands back
            self.ticks.push_back(GetTickCount());
            Sleep(50);
            EXPECT_EQ(WaitForEvent(self.never, 30), WaitResult::TimedOut);
            self.ticks.push_back(GetTickCount());
            self.closeResult = WaveOutClose(device);
            ASSERT_EQ(WaveOutWrite(device, header), WaveOk);
            self.resetResult = WaveOutReset(device);
        }
    } inside;
    WaveOutHandle device = nullptr;
    ASSERT_EQ(WaveOutOpen(&device, MakePcmFormat(Rate), &Inside::Callback, &inside), WaveOk);
    inside.header.data = reinterpret_cast<char*>(inside.samples.data());
    inside.header.length = Block * 2;
    ASSERT_EQ(WaveOutPrepare(device, &inside.header), WaveOk);
    ASSERT_EQ(WaveOutWrite(device, &inside.header), WaveOk);
    Sleep(150);
    EXPECT_EQ(inside.ticks, (std::vector<uint32_t>{1100, 1100}));
    EXPECT_EQ(inside.closeResult, WaveErrorBadParameter);
    EXPECT_EQ(inside.resetResult, WaveOk);
    EXPECT_EQ(inside.calls, 2) << "the reset handed the queued buffer back from inside";
    EXPECT_EQ(Elapsed(), 150u);
    EXPECT_EQ(WaveOutUnprepare(device, &inside.header), WaveOk);
    EXPECT_EQ(WaveOutClose(device), WaveOk);
}

TEST_F(HeadlessTest, WaitEndsAtTheMomentTheCallbackSetsTheEvent) {
    Stream stream;
    ASSERT_EQ(stream.Open(), WaveOk);
    std::vector<int16_t> block(Block, 7);
    // Each hand-over is taken by the callback at the end of the buffer playing then.
    for (uint32_t frame = 1; frame <= 10; ++frame) {
        ASSERT_EQ(stream.Write(block.data()), WaitResult::Signalled);
        EXPECT_EQ(Elapsed(), 100 * frame);
    }
    // Nobody takes a block when nothing calls back: the full time-out passes.
    stream.requeue = false;
    Sleep(200);  // both buffers come back and stay out
    EXPECT_EQ(stream.Write(block.data()), WaitResult::TimedOut);
    EXPECT_EQ(Elapsed(), 1200u + 1000u);
    stream.Close();
}

TEST_F(HeadlessTest, ResetReturnsEveryQueuedBufferBeforeItReturns) {
    Stream stream;
    ASSERT_EQ(stream.Open(), WaveOk);
    Sleep(150);  // buffer 0 came back and was queued behind buffer 1
    EXPECT_EQ(WaveOutClose(stream.device), WaveErrorStillPlaying);
    EXPECT_EQ(WaveOutUnprepare(stream.device, &stream.headers[0]), WaveErrorStillPlaying);
    stream.requeue = false;
    ASSERT_EQ(WaveOutReset(stream.device), WaveOk);
    auto log = stream.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].header, &stream.headers[1]);
    EXPECT_EQ(log[2].header, &stream.headers[0]);
    EXPECT_EQ(log[1].tick, 1150u) << "returned at the moment of the reset";
    for (auto& header : stream.headers) {
        EXPECT_EQ(header.flags, WaveHeaderDone | WaveHeaderPrepared);
    }
    Sleep(1000);
    EXPECT_EQ(stream.Log().size(), 3u) << "nothing plays after the reset";
    stream.Close();
}

TEST_F(HeadlessTest, MissingDeviceFailsToOpen) {
    TearDown();
    Start(Recording(TempPath("missing.wav"), AudioDevice::Missing));
    std::remove(TempPath("missing.wav").c_str());
    Stream stream;
    uint32_t result = stream.Open();
    EXPECT_NE(result, WaveOk);
    EXPECT_EQ(stream.device, nullptr);
    EXPECT_EQ(WaveOutWrite(stream.device, &stream.headers[0]), WaveErrorBadHandle);
    TearDown();
    EXPECT_FALSE(std::ifstream(TempPath("missing.wav")).good()) << "no device, no recording";
}

// Plays a short piece: ten blocks of a ramp, a held level, a reset in mid-buffer.
void RecordPiece(const std::string& path) {
    HeadlessBackend backend(Recording(path));
    SetBackend(&backend);
    {
        Stream stream;
        EXPECT_EQ(stream.Open(), WaveOk);
        std::vector<int16_t> block(Block);
        for (int frame = 0; frame < 10; ++frame) {
            for (uint32_t i = 0; i < Block; ++i) block[i] = static_cast<int16_t>(frame * 1000 + i);
            EXPECT_EQ(stream.Write(block.data()), WaitResult::Signalled);
        }
        stream.next = -5;
        Sleep(250);
        stream.Close();
    }
    SetBackend(nullptr);
    EXPECT_TRUE(backend.RecordingOk());
}

TEST(HeadlessRecording, SameRunSameBytesAndExactContent) {
    const std::string first = TempPath("first.wav"), second = TempPath("second.wav");
    RecordPiece(first);
    RecordPiece(second);
    auto a = ReadFile(first), b = ReadFile(second);
    ASSERT_GT(a.size(), 44u);
    EXPECT_EQ(a, b);

    // Header: RIFF/WAVE, PCM mono 16-bit at 22050, sizes that match the file.
    EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(a, 4), a.size() - 8);
    EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(a, 24), Rate);
    EXPECT_EQ(a[22], 1);   // channels
    EXPECT_EQ(a[34], 16);  // bits
    EXPECT_EQ(Le32(a, 40), a.size() - 44);

    // The two silent buffers of the open, the ten blocks, then the held level in the buffer
    // that the reset 250 ms after the last block cut short half-way.
    std::vector<int16_t> samples((a.size() - 44) / 2);
    std::memcpy(samples.data(), a.data() + 44, samples.size() * 2);
    ASSERT_EQ(samples.size(), 12 * Block + Block / 2);
    for (uint32_t i = 0; i < 2 * Block; ++i) ASSERT_EQ(samples[i], 0) << i;
    for (int frame = 0; frame < 10; ++frame) {
        for (uint32_t i = 0; i < Block; ++i) {
            ASSERT_EQ(samples[(2 + frame) * Block + i], frame * 1000 + static_cast<int>(i))
                << "frame " << frame << " sample " << i;
        }
    }
    for (size_t i = 12 * Block; i < samples.size(); ++i) ASSERT_EQ(samples[i], -5) << i;
}

TEST(HeadlessRecording, HeaderIsRightWhenTheProgramEndsWithTheDeviceOpen) {
    const std::string path = TempPath("early.wav");
    {
        HeadlessBackend backend(Recording(path));
        SetBackend(&backend);
        Stream stream;
        ASSERT_EQ(stream.Open(), WaveOk);
        Sleep(300);
        stream.requeue = false;  // the backend goes away with the device still open
    }
    auto bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 44u + 3 * Block * 2);
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Le32(bytes, 40), 3 * Block * 2);
}

TEST(HeadlessRecording, AFileThatCannotBeMadeIsReportedAndSoundGoesOn) {
    HeadlessBackend backend(Recording(MissingPath("recording.wav")));
    SetBackend(&backend);
    {
        Stream stream;
        ASSERT_EQ(stream.Open(), WaveOk);
        Sleep(250);
        EXPECT_EQ(stream.Log().size(), 2u) << "the device plays without its recording";
        stream.Close();
    }
    EXPECT_FALSE(backend.RecordingOk());
    EXPECT_FALSE(backend.FinishRecording());
    SetBackend(nullptr);
}

TEST_F(HeadlessTest, AMinuteOfVirtualTimeTakesWellUnderASecond) {
    Stream stream;
    ASSERT_EQ(stream.Open(), WaveOk);
    std::vector<int16_t> block(Block, 1);
    auto started = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 300; ++frame) {
        ASSERT_EQ(stream.Write(block.data()), WaitResult::Signalled);
    }
    Sleep(30'000);
    auto spent = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(Elapsed(), 60'000u);
    EXPECT_EQ(stream.Log().size(), 600u);
    EXPECT_LT(spent, std::chrono::milliseconds(900));
    stream.Close();
}

TEST_F(HeadlessTest, IdleWaitEndsAtTheNextThingDue) {
    RawInput tap;
    tap.kind = RawInputKind::StylusDown;
    tap.x = 10;
    tap.y = 300;
    RawInput key;
    key.kind = RawInputKind::Key;
    key.key = KeyDownArrow;
    backend->PushInput(tap, 1040);
    backend->PushInput(key, 1040);
    RawInput got;
    EXPECT_FALSE(backend->PollInput(got)) << "input is not there before its moment";

    backend->WakeAt(1015);
    backend->WaitForInput(100);
    EXPECT_EQ(Elapsed(), 15u) << "stops at the scripted wake-up";
    backend->WaitForInput(100);
    EXPECT_EQ(Elapsed(), 40u) << "stops at the input's moment";
    ASSERT_TRUE(backend->PollInput(got));
    EXPECT_EQ(got.kind, RawInputKind::StylusDown);
    EXPECT_EQ(got.y, 300);
    ASSERT_TRUE(backend->PollInput(got));
    EXPECT_EQ(got.key, KeyDownArrow);
    EXPECT_FALSE(backend->PollInput(got));

    Stream stream;
    ASSERT_EQ(stream.Open(), WaveOk);
    backend->WaitForInput(1000);
    EXPECT_EQ(Elapsed(), 140u) << "stops at the end of a device buffer";
    EXPECT_EQ(stream.Log().size(), 1u);
    stream.Close();
}

TEST_F(HeadlessTest, ScreenAsPngOfTheWholeScreenOrAnArea) {
    std::vector<uint16_t> pixels(ScreenWidth * ScreenHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 37);
    backend->Present(pixels.data());
    EXPECT_EQ(backend->Screen()[1234], pixels[1234]);
    const std::string whole = TempPath("whole.png"), part = TempPath("part.png");
    ASSERT_TRUE(backend->WriteScreenPng(whole));
    ASSERT_TRUE(backend->WriteScreenPng(part, {0, 78, 240, 209}));
    auto png = ReadFile(part);
    ASSERT_GT(png.size(), 24u);
    // IHDR width and height, big-endian, right after the signature and chunk header.
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 240);
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 209);
    EXPECT_FALSE(backend->WriteScreenPng(part, {200, 0, 41, 10})) << "off the screen";
    EXPECT_FALSE(backend->WriteScreenPng(part, {0, 0, 0, 10}));

    // Never through a link: one to a file leaves the file as it was, one to nowhere makes
    // nothing.
    const std::string target = TempPath("target.txt"), link = TempPath("link.png");
    const std::string nowhere = TempPath("nowhere.txt"), dangling = TempPath("dangling.png");
    std::remove(link.c_str());
    std::remove(dangling.c_str());
    std::remove(nowhere.c_str());
    std::ofstream(target) << "keep me\n";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink(nowhere.c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(backend->WriteScreenPng(link));
    EXPECT_EQ(backend->ScreenshotProblem(), "it is a symbolic link");
    EXPECT_FALSE(backend->WriteScreenPng(dangling));
    EXPECT_EQ(backend->ScreenshotProblem(), "it is a symbolic link");
    ASSERT_TRUE(backend->WriteScreenPng(whole));
    EXPECT_EQ(backend->ScreenshotProblem(), "");
    EXPECT_EQ(ReadFile(target), std::vector<unsigned char>({'k', 'e', 'e', 'p', ' ', 'm', 'e', '\n'}));
    EXPECT_NE(access(nowhere.c_str(), F_OK), 0) << "the link's target was made";
}

// The compositor hands over only the rows that changed; the backend's copy still equals the
// screen after each hand-over, also for a backend set in between (which gets every row).
TEST_F(HeadlessTest, TheScreenAsShownFollowsEveryChangedRow) {
    ResetWindowSystem();
    auto fill = [](Rect r, uint8_t red) {
        DeviceContext* dc = GetWindowContext(nullptr);
        FillRect(dc, r, MakeColor(red, 0x40, 0x80));
        ReleaseContext(nullptr, dc);  // hands the screen over
    };
    auto same = [](HeadlessBackend& b) {
        const auto shown = b.Screen();
        return std::equal(shown.begin(), shown.end(), ScreenPixels());
    };
    PresentScreen();
    EXPECT_TRUE(same(*backend)) << "the first hand-over";
    fill({10, 100, 50, 101}, 0xF8);  // one row
    EXPECT_TRUE(same(*backend));
    fill({0, 300, 240, 320}, 0x10);  // the bottom rows
    EXPECT_TRUE(same(*backend));
    HeadlessBackend other;
    SetBackend(&other);
    fill({3, 40, 5, 42}, 0x88);
    EXPECT_TRUE(same(other)) << "a backend set since gets every row";
    SetBackend(backend.get());
    fill({7, 200, 9, 201}, 0x20);
    EXPECT_TRUE(same(*backend)) << "and so does one set again";
    ResetWindowSystem();
}

TEST_F(HeadlessTest, HelpViewerIsReportedAndNotStarted) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(StartHelpViewer(L"file:Tonlark-EO.htm#Main_Contents"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "help: file:Tonlark-EO.htm#Main_Contents\n");
    EXPECT_EQ(backend->HelpStarts(), std::vector<std::string>{"file:Tonlark-EO.htm#Main_Contents"});
}

}  // namespace
}  // namespace plat
