#pragma once
// Opening an address in the system browser (store page, house-ad links). Only http and https
// addresses pass; the browser is started without a shell.

#include <functional>
#include <string>

namespace ht {

/// True when `url` is http:// or https:// (scheme in any case) with a non-empty host and no
/// whitespace or control characters.
bool IsOpenableURL(const std::string& url);

/// Opens `url` in the system browser. A refused address or a browser that cannot be started
/// gives one warning line and false; nothing is thrown.
bool OpenURL(const std::string& url);

/// Headless runs have no browser: with this on, an address that passes is written to the log
/// (information level) instead of being opened, and OpenURL returns true.
void SetLogInsteadOfOpening(bool on);

/// Replaces the browser launcher (tests capture what would be opened). The address is
/// validated before the opener sees it. An empty function restores the real launcher.
void SetUrlOpenerForTesting(std::function<bool(const std::string&)> opener);

}  // namespace ht
