/*
 * Holds the current backend and a count of its changes in atomics.
 */
#include "platform/kernel/Backend.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<Backend*> currentBackend{nullptr};
std::atomic<std::uint32_t> backendsSet{0};
}  // namespace

void SetBackend(Backend* backend) {
    // Counted before the release store, so a thread that loads the new pointer then reads the new
    // count too.
    backendsSet.fetch_add(1, std::memory_order_relaxed);
    currentBackend.store(backend, std::memory_order_release);
}

std::uint32_t BackendGeneration() { return backendsSet.load(std::memory_order_acquire); }

Backend* CurrentBackend() { return currentBackend.load(std::memory_order_acquire); }

}  // namespace plat
