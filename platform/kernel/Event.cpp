/*
 * Builds events from a flag, a mutex and a condition variable. Waits with a non-zero time-out go
 * to the current backend, or run in real time when there is none.
 */
#include "platform/kernel/Event.h"

#include <chrono>
#include <new>

#include "platform/kernel/Backend.h"

namespace plat {

Event::Event(EventReset reset, EventInitial initial) : reset(reset), set(initial == EventInitial::Set) {}

void Event::Set() {
    {
        std::lock_guard lock(mutex);
        set = true;
    }
    // All waiters wake, but with auto-reset the first to get the mutex clears the flag and the
    // others wait on.
    signalled.notify_all();
}

void Event::Reset() {
    std::lock_guard lock(mutex);
    set = false;
}

bool Event::TryTake() {
    std::lock_guard lock(mutex);
    if (!set) return false;
    if (reset == EventReset::Auto) set = false;
    return true;
}

bool Event::WaitRealTime(uint32_t timeoutMs) {
    std::unique_lock lock(mutex);
    auto isSet = [this] { return set; };
    // WaitForever is 0xFFFFFFFF; taken as milliseconds it would be a finite wait of about 49.7
    // days.
    if (timeoutMs == WaitForever) {
        signalled.wait(lock, isSet);
    } else if (!signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    if (reset == EventReset::Auto) set = false;
    return true;
}

EventHandle CreateEvent(EventReset reset, EventInitial initial) {
    return new (std::nothrow) Event(reset, initial);
}

bool SetEvent(EventHandle event) {
    if (!event) return false;
    event->Set();
    return true;
}

bool ResetEvent(EventHandle event) {
    if (!event) return false;
    event->Reset();
    return true;
}

WaitResult WaitForEvent(EventHandle event, uint32_t timeoutMs) {
    if (!event) return WaitResult::Failed;
    if (timeoutMs == 0) return event->TryTake() ? WaitResult::Signalled : WaitResult::TimedOut;
    if (Backend* backend = CurrentBackend()) return backend->WaitForEvent(*event, timeoutMs);
    return event->WaitRealTime(timeoutMs) ? WaitResult::Signalled : WaitResult::TimedOut;
}

bool CloseEvent(EventHandle event) {
    if (!event) return false;
    // The caller's handle is not cleared, so it must not be used or closed again.
    delete event;
    return true;
}

}  // namespace plat
