/*
 * Turns a caught exception into display text, preferring the data layer's converted message.
 */
#include "platform/fb/FbError.h"

namespace zfb {

QString errorText(const std::exception& e)
{
    if (const auto* fb = dynamic_cast<const Error*>(&e))
        return fb->message();
    return QString::fromUtf8(e.what());
}

}  // namespace zfb
