/*
 * Prints delivered counts to standard output as text lines, CSV rows or a table redrawn in place.
 * The line and CSV forms print a count as it arrives and flush when the round ends. The table only
 * stores it, and draws from its stored rows at the end of a round or at the finish.
 */
#include "watch_output.h"

#include <cstdio>

namespace zelk_tool {

namespace {

class lines : public watch_output {
public:
    void delivered(int64_t time_ms, channel_address where, int32_t count) override {
        std::printf("t=%lldms board=%d channel=%d count=%d\n", static_cast<long long>(time_ms),
                    where.board, where.channel, count);
    }
    void round_done(int64_t /*time_ms*/) override { (void)std::fflush(stdout); }
};

class csv : public watch_output {
public:
    // The header goes out on construction, so it precedes the rows.
    csv() { std::printf("time_ms,board,channel,count\n"); }
    void delivered(int64_t time_ms, channel_address where, int32_t count) override {
        std::printf("%lld,%d,%d,%d\n", static_cast<long long>(time_ms), where.board, where.channel,
                    count);
    }
    void round_done(int64_t /*time_ms*/) override { (void)std::fflush(stdout); }
};

// Each channel's last count, and how many counts it delivered over the last second.
class table : public watch_output {
public:
    explicit table(const std::vector<channel_address> &channels) {
        for (const channel_address &where : channels) {
            // A count of -1 marks a channel that has delivered nothing yet; draw shows a dash for
            // it.
            rows_.push_back({where, -1, {}});
        }
    }

    void delivered(int64_t time_ms, channel_address where, int32_t count) override {
        for (row &line : rows_) {
            if (line.where.board == where.board && line.where.channel == where.channel) {
                line.count = count;
                line.deliveries.push_back(time_ms);
            }
        }
    }

    void round_done(int64_t time_ms) override {
        // The first round draws at once. After a draw at 250 ms, rounds before 350 ms are skipped,
        // but their counts stay in the rows.
        if (drawn_ && time_ms - drawn_at_ < REDRAW_MS) {
            return;
        }
        draw(time_ms);
    }

    void finish(int64_t time_ms) override { draw(time_ms); }

private:
    static constexpr int64_t REDRAW_MS = 100;
    static constexpr int64_t WINDOW_MS = 1000;

    struct row {
        channel_address where;
        int32_t count;
        std::deque<int64_t> deliveries; // times within the last WINDOW_MS
    };

    void draw(int64_t time_ms) {
        if (drawn_) {
            // With three rows the cursor climbs four lines, so other output between two draws
            // would misplace the table.
            std::printf("\x1b[%dA", static_cast<int>(rows_.size()) + 1); // back to the header line
        }
        std::printf("\x1b[2K%5s %7s %10s %10s   %.1f s\n", "board", "channel", "count",
                    "readings/s", static_cast<double>(time_ms) / 1000.0);
        for (row &line : rows_) {
            // Times are appended in order of arrival, so the oldest is in front; one from 1000 ms
            // drops out at 2000 ms.
            while (!line.deliveries.empty() && line.deliveries.front() <= time_ms - WINDOW_MS) {
                line.deliveries.pop_front();
            }
            // Early on the window is the time elapsed: 4 counts by 500 ms give 8.0 per second. At
            // zero, 1 ms avoids a division by zero.
            const double window_s =
                static_cast<double>(time_ms < WINDOW_MS ? (time_ms > 0 ? time_ms : 1) : WINDOW_MS) /
                1000.0;
            std::printf("\x1b[2K%5d %7d ", line.where.board, line.where.channel);
            if (line.count < 0) {
                std::printf("%10s ", "-");
            } else {
                std::printf("%10d ", line.count);
            }
            std::printf("%10.1f\n", static_cast<double>(line.deliveries.size()) / window_s);
        }
        (void)std::fflush(stdout);
        drawn_ = true;
        drawn_at_ = time_ms;
    }

    std::vector<row> rows_;
    bool drawn_ = false;
    int64_t drawn_at_ = 0;
};

} // namespace

std::unique_ptr<watch_output> line_output() {
    return std::make_unique<lines>();
}

std::unique_ptr<watch_output> csv_output() {
    return std::make_unique<csv>();
}

std::unique_ptr<watch_output> table_output(const std::vector<channel_address> &channels) {
    return std::make_unique<table>(channels);
}

} // namespace zelk_tool
