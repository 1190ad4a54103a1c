// The relay of a background page fetch's news: posted by name, as the slots' notices are.
#include "engine/page_fetch_relay.h"

#include <QMetaObject>

namespace lovidar {

void PageFetchRelay::post() {
    QMetaObject::invokeMethod(this, "relay", Qt::QueuedConnection);
}

void PageFetchRelay::relay() {
    m_take();
}

} // namespace lovidar
