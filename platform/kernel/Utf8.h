#pragma once
// Text conversions between the layer's wide-character texts and UTF-8 (the message boxes'
// echo on standard error, the script's menu texts, the help viewer's document names).

#include <string>
#include <string_view>

namespace plat {

// UTF-8 to wide characters; a byte that does not begin a valid sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// Wide characters to UTF-8.
std::string Narrow(std::wstring_view wide);

}  // namespace plat
