/*
 * Hands a control's address to the platform's free OpenURL; the ht:: prefix keeps the method from
 * calling itself.
 */
#include "ads/promoter.hpp"

#include "platform/open_url.hpp"

namespace ht {

void Promoter::OpenURL(const std::string& url) { ht::OpenURL(url); }

}  // namespace ht
