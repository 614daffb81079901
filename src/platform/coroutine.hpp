#pragma once
// One door for coroutine support: libc++ 13 (the browser build) only ships the experimental
// header, so the names we need are mapped into ht::coro either way.

#if __has_include(<coroutine>)
#include <coroutine>
namespace ht::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace ht::coro
#else
#include <experimental/coroutine>
namespace ht::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace ht::coro
#endif
