#pragma once
// In the browser the data folder is memory backed by the page's IndexedDB: a finished write
// reaches IndexedDB only when the page copies it there. The stores call this after every change
// that is complete on "disk"; elsewhere it does nothing.

namespace ht {

/// Starts copying the data folder to the browser's storage (asynchronous; calls made while a
/// copy runs are folded into one more copy after it).
void FlushToBrowserStorage();

}  // namespace ht
