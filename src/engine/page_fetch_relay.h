// Carries the news of a page fetched on a thread of its own to the thread that drives the
// engine: a call posted by name, so that nothing of ours is shared on the way.
#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace lovidar {

class PageFetchRelay : public QObject {
    Q_OBJECT
public:
    // `take` runs on this object's thread, from its event loop.
    explicit PageFetchRelay(std::function<void()> take) : m_take(std::move(take)) {}

    // From any thread; a call still posted when this object goes is dropped with it.
    void post();

private:
    Q_INVOKABLE void relay();

    const std::function<void()> m_take;
};

} // namespace lovidar
