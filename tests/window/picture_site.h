// A local stand-in for the search service and the picture hosts, on 127.0.0.1 with a port
// the system picks: a results page, pictures, and pictures or the page held back until released.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/files.h"

namespace lovidar::test {

// A results page in the layout the parser reads, one result block per address.
inline std::string resultsPage(const std::vector<std::string>& addresses) {
    std::string text = "<html><body>";
    for (const auto& address : addresses) {
        text += "<div data-bem='{\"serp-item\":{\"img_href\":\"" + address + "\"}}'></div>\n";
    }
    return text + "</body></html>";
}

class PictureSite {
public:
    PictureSite() {
        m_server.Get("/images/search", [this](const httplib::Request&, httplib::Response& out) {
            std::lock_guard lock(m_mutex);
            if (m_captcha) {
                out.set_header("x-yandex-captcha", "captcha");
            }
            out.set_content(m_page, "text/html; charset=utf-8");
        });
        m_server.Get("/pic/(.*)", [](const httplib::Request& in, httplib::Response& out) {
            out.set_content(pictureBytes("picture " + in.matches[1].str()), "image/gif");
        });
        // Answers only once released (or when the site closes).
        m_server.Get("/held/(.*)", [this](const httplib::Request& in, httplib::Response& out) {
            holdUntilReleased();
            out.set_content(pictureBytes("held picture " + in.matches[1].str()), "image/gif");
        });
        // The results page, likewise held back.
        m_server.Get("/held-search", [this](const httplib::Request&, httplib::Response& out) {
            holdUntilReleased();
            std::lock_guard lock(m_mutex);
            out.set_content(m_page, "text/html; charset=utf-8");
        });
        // Half a picture at once, the rest only once released (or when the site closes).
        m_server.Get("/cut/(.*)", [this](const httplib::Request& in, httplib::Response& out) {
            const std::string bytes = pictureBytes("cut picture " + in.matches[1].str());
            out.set_content_provider(
                bytes.size(), "image/gif",
                [this, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0)
                        return sink.write(bytes.data(), bytes.size() / 2);
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [this] { return m_released; });
                    return sink.write(bytes.data() + offset, bytes.size() - offset);
                });
        });
        // One request per connection: closing the site then waits for no idle connection.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PictureSite() {
        release();
        while (m_port > 0 && !m_server.is_running()) {
            std::this_thread::yield();
        }
        m_server.stop();
        m_thread.join();
    }
    PictureSite(const PictureSite&) = delete;
    PictureSite& operator=(const PictureSite&) = delete;

    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + target;
    }
    void setPage(std::string page, bool captcha = false) {
        std::lock_guard lock(m_mutex);
        m_page = std::move(page);
        m_captcha = captcha;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Held requests that are waiting for their answer.
    int heldWaiting() const {
        std::lock_guard lock(m_mutex);
        return m_heldWaiting;
    }
    // Told on the server's thread whenever a held request starts waiting.
    void setHeldReport(std::function<void()> report) {
        std::lock_guard lock(m_mutex);
        m_heldReport = std::move(report);
    }

private:
    void holdUntilReleased() {
        std::unique_lock lock(m_mutex);
        ++m_heldWaiting;
        if (m_heldReport) {
            m_heldReport();
        }
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        --m_heldWaiting;
    }

    httplib::Server m_server;
    int m_port = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_page;
    bool m_captcha = false;
    bool m_released = false;
    int m_heldWaiting = 0;
    std::function<void()> m_heldReport;
};

} // namespace lovidar::test
