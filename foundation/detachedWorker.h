// A short-lived worker thread that runs alone: nobody joins or kills it. The
// returned future becomes ready when the body has returned, so a caller may
// wait for it within a bound and then go on without it.
#pragma once

#include <functional>
#include <future>

std::shared_future<void> StartDetachedWorker(std::function<void()> body);
