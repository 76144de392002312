// A backend for the shell's unit tests: a virtual clock, event waits in virtual time, and a
// wave-out device that the test plays by hand. Every buffer hand-back runs the callback on
// a thread of its own, as a real device does; a wait that finds its event clear first lets
// onWait run (by default nothing), so a time-out costs no real time.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Backend.h"
#include "platform/kernel/WaveOutDevice.h"

namespace testapp {

class HandPlayedDevice : public plat::WaveOutDevice {
public:
    using plat::WaveOutDevice::WaveOutDevice;
    std::mutex mutex;
    std::deque<plat::WaveHeader*> queue;
};

// A backend whose only real parts are the wave-out device and the event waits.
class HandPlayedBackend : public plat::Backend {
public:
    uint32_t TickCount() override { return now; }
    void Sleep(uint32_t ms) override { now += ms; }
    plat::WaitResult WaitForEvent(plat::Event& event, uint32_t timeoutMs) override {
        if (event.TryTake()) return plat::WaitResult::Signalled;
        if (onWait) onWait();
        if (timeOutOnceAfterWait) {
            timeOutOnceAfterWait = false;
            now += timeoutMs;
            return plat::WaitResult::TimedOut;
        }
        if (event.TryTake()) return plat::WaitResult::Signalled;
        if (timeoutMs == plat::WaitForever)
            return event.WaitRealTime(5000) ? plat::WaitResult::Signalled : plat::WaitResult::Failed;
        now += timeoutMs;
        return plat::WaitResult::TimedOut;
    }
    void WaitForInput(uint32_t) override {}
    bool PollInput(plat::RawInput&) override { return false; }
    void Present(const uint16_t*) override {}
    uint32_t WaveOutOpen(const plat::PcmFormat& format, plat::WaveOutCallback callback, void* instance,
                         plat::WaveOutDevice*& device) override {
        if (noDevice) return plat::WaveErrorNoDevice;
        openedFormat = format;
        this->device = new HandPlayedDevice(format, callback, instance);
        device = this->device;
        return plat::WaveOk;
    }
    uint32_t WaveOutWrite(plat::WaveOutDevice& d, plat::WaveHeader& header) override {
        auto& dev = static_cast<HandPlayedDevice&>(d);
        std::lock_guard<std::mutex> lock(dev.mutex);
        dev.queue.push_back(&header);
        return plat::WaveOk;
    }
    uint32_t WaveOutReset(plat::WaveOutDevice& d) override {
        auto& dev = static_cast<HandPlayedDevice&>(d);
        while (PlayOneOn(dev)) {
        }
        return plat::WaveOk;
    }
    uint32_t WaveOutClose(plat::WaveOutDevice&) override {
        device = nullptr;  // the kernel deletes the device
        return plat::WaveOk;
    }
    bool StartHelpViewer(const std::string&, std::string&) override { return false; }
    std::string LogDirectory() override { return ""; }
    bool OtherInstanceRunning() override { return false; }
    bool RaiseOtherInstance() override { return false; }

    // Plays the oldest queued buffer: hands it back on a device thread and waits for the
    // callback to finish. Returns the header played (a copy of its samples), or false.
    bool PlayOne(std::vector<int16_t>* played = nullptr) {
        if (!device) return false;
        return PlayOneOn(*device, played);
    }
    size_t Queued() {
        std::lock_guard<std::mutex> lock(device->mutex);
        return device->queue.size();
    }
    plat::WaveHeader* QueuedAt(size_t i) {
        std::lock_guard<std::mutex> lock(device->mutex);
        return device->queue.at(i);
    }

    uint32_t now = 1000;
    bool noDevice = false;
    bool timeOutOnceAfterWait = false;  // the next wait reports a time-out after onWait
    plat::PcmFormat openedFormat;
    HandPlayedDevice* device = nullptr;
    std::function<void()> onWait;  // runs when a wait finds its event clear

private:
    bool PlayOneOn(HandPlayedDevice& dev, std::vector<int16_t>* played = nullptr) {
        plat::WaveHeader* header = nullptr;
        {
            std::lock_guard<std::mutex> lock(dev.mutex);
            if (dev.queue.empty()) return false;
            header = dev.queue.front();
            dev.queue.pop_front();
        }
        if (played) {
            const int16_t* s = reinterpret_cast<const int16_t*>(header->data);
            played->assign(s, s + header->length / 2);
        }
        std::thread([&] { dev.HandBack(*header); }).join();
        return true;
    }
};

}  // namespace testapp
