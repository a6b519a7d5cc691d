// SPDX-License-Identifier: MIT
// The live table of zelk watch. Each redraw moves the cursor back to the table's first line and
// erases down before drawing, so the table stays in place; it never draws a line as wide as the
// terminal, nor more lines than it holds, so nothing wraps or scrolls. A resized terminal may
// have rewrapped what was drawn: the screen is cleared and the table drawn at its top.
#include "platform/standard_output.h"
#include "watch/figures_text.h"
#include "watch/sparkline.h"
#include "watch/watch_output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t REDRAW_NS = 100 * NS_PER_MS; // also the period of one sparkline cell
constexpr int64_t RATE_WINDOW_NS = 1000 * NS_PER_MS;
constexpr size_t MOST_CELLS = 60;
constexpr int FEWEST_CELLS = 8;

constexpr const char *CURSOR_HIDDEN = "\x1b[?25l";
constexpr const char *CURSOR_SHOWN = "\x1b[?25h";
constexpr const char *SCREEN_CLEARED = "\x1b[H\x1b[2J";
constexpr const char *ERASED_BELOW = "\x1b[J";

// The counts one channel delivered within one sparkline period.
struct period {
    uint64_t counts = 0;
    double sum = 0.0;
    int32_t lowest = 0;
    int32_t highest = 0;

    void add(int32_t count) {
        lowest = counts == 0 ? count : std::min(lowest, count);
        highest = counts == 0 ? count : std::max(highest, count);
        sum += count;
        ++counts;
    }
};

struct row {
    channel_address where;
    int32_t last_count = -1;
    double last_rate_hz = 0.0;
    int64_t last_gate_ns = 0;
    std::deque<int64_t> recent; // delivery times within RATE_WINDOW_NS
    std::deque<period> periods; // completed, oldest first
    period current;
    int64_t period_index = 0; // of `current`, counted from the start
};

// Which optional columns fit; the count and its rate always show.
struct columns {
    bool gate = false;
    bool rate = false;  // readings per second
    bool range = false; // min and max
    int cells = 0;      // sparkline width, 0 for none
};

// board, channel, count, rate: the part of every line that always shows.
constexpr int FIXED_WIDTH = 5 + 2 + 7 + 2 + 8 + 2 + 10;
constexpr int GATE_WIDTH = 2 + 10;
constexpr int RATE_WIDTH = 2 + 10;
constexpr int RANGE_WIDTH = 2 + 8 + 2 + 8;
constexpr int SPARK_GAP = 2;

// A narrow terminal drops min and max first, then readings per second, then the gate, and the
// sparkline last.
columns fitting_columns(int width) {
    const auto cells_left = [width](int used) {
        return std::min(static_cast<int>(MOST_CELLS), width - used - SPARK_GAP);
    };
    const columns wanted[] = {
        {true, true, true, 0},
        {true, true, false, 0},
        {true, false, false, 0},
        {false, false, false, 0},
    };
    for (const columns &choice : wanted) {
        const int used = FIXED_WIDTH + (choice.gate ? GATE_WIDTH : 0) +
                         (choice.rate ? RATE_WIDTH : 0) + (choice.range ? RANGE_WIDTH : 0);
        if (cells_left(used) >= FEWEST_CELLS) {
            columns fitting = choice;
            fitting.cells = cells_left(used);
            return fitting;
        }
    }
    return {FIXED_WIDTH + GATE_WIDTH <= width, false, false, 0};
}

std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char *format, ...) {
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    (void)std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Lines wider than the terminal are cut, not wrapped. A line with a sparkline (bytes above
// ASCII) is never cut: its layout made it fit.
std::string cut(std::string line, int width) {
    const bool ascii = std::none_of(line.begin(), line.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (ascii && static_cast<int>(line.size()) > width) {
        line.resize(static_cast<size_t>(std::max(width, 0)));
    }
    return line;
}

class live_table : public watch_sink {
public:
    live_table(const std::vector<channel_address> &channels, table_look look)
        : look_(std::move(look)) {
        for (const channel_address &where : channels) {
            rows_.push_back({where, -1, 0.0, 0, {}, {}, {}, 0});
        }
    }

    bool delivered(const watch_reading &reading) override {
        row &line = rows_[reading.index];
        close_periods(line, reading.elapsed_ns);
        line.last_count = reading.count;
        line.last_rate_hz = reading.rate_hz();
        line.last_gate_ns = reading.gate_ns;
        line.recent.push_back(reading.elapsed_ns);
        line.current.add(reading.count);
        return true;
    }

    bool round_done(int64_t elapsed_ns) override {
        return elapsed_ns < next_draw_ns_ || draw(elapsed_ns, false);
    }

    int64_t next_round_ns() const override { return next_draw_ns_; }

    bool finish(int64_t elapsed_ns) override { return draw(elapsed_ns, true); }

    // The table is erased, so the message takes its place and the table is drawn again under
    // it at the next round, instead of a redraw that moves up over the message's line.
    void make_room_for_message() override {
        if (lines_drawn_ > 0) {
            (void)write_output("\r\x1b[" + std::to_string(lines_drawn_) + "A" + ERASED_BELOW);
            (void)flush_output();
        }
        lines_drawn_ = 0;
        next_draw_ns_ = 0;
    }

private:
    static void close_periods(row &line, int64_t elapsed_ns) {
        const int64_t period_index = elapsed_ns / REDRAW_NS;
        while (line.period_index < period_index) {
            line.periods.push_back(line.current);
            line.current = period{};
            ++line.period_index;
            if (line.periods.size() > MOST_CELLS) {
                line.periods.pop_front();
            }
        }
    }

    std::string row_text(row &line, const columns &shown, int64_t elapsed_ns) const {
        while (!line.recent.empty() && line.recent.front() <= elapsed_ns - RATE_WINDOW_NS) {
            line.recent.pop_front();
        }
        std::string text = formatted("%5d  %7d  ", line.where.board, line.where.channel);
        const bool counted = line.last_count >= 0;
        text += counted ? formatted("%8d", line.last_count) : formatted("%8s", "-");
        text += formatted("  %10s", counted ? rate_text(line.last_rate_hz).c_str() : "-");
        if (shown.gate) {
            text += formatted("  %10s", counted ? gate_text(line.last_gate_ns).c_str() : "-");
        }
        if (shown.rate) {
            const int64_t window = std::clamp<int64_t>(elapsed_ns, NS_PER_MS, RATE_WINDOW_NS);
            const double rate =
                static_cast<double>(line.recent.size()) * 1e9 / static_cast<double>(window);
            text += formatted("  %10.1f", rate);
        }
        std::vector<std::optional<double>> cells;
        bool any = false;
        int32_t lowest = 0;
        int32_t highest = 0;
        const size_t shown_cells = static_cast<size_t>(std::max(shown.cells, 0));
        const size_t first =
            line.periods.size() > shown_cells ? line.periods.size() - shown_cells : 0;
        for (size_t n = first; n < line.periods.size(); ++n) {
            const period &cell = line.periods[n];
            if (cell.counts == 0) {
                cells.emplace_back();
                continue;
            }
            cells.emplace_back(cell.sum / static_cast<double>(cell.counts));
            lowest = any ? std::min(lowest, cell.lowest) : cell.lowest;
            highest = any ? std::max(highest, cell.highest) : cell.highest;
            any = true;
        }
        if (shown.range) {
            text +=
                any ? formatted("  %8d  %8d", lowest, highest) : formatted("  %8s  %8s", "-", "-");
        }
        if (shown.cells > 0) {
            cells.insert(cells.begin(), shown_cells - cells.size(), std::nullopt);
            text += "  " + sparkline(cells, look_.utf8);
        }
        return text;
    }

    std::string header_text(const columns &shown) const {
        std::string text = formatted("%5s  %7s  %8s  %10s", "board", "channel", "count", "rate");
        if (shown.gate) {
            text += formatted("  %10s", "gate");
        }
        if (shown.rate) {
            text += formatted("  %10s", "readings/s");
        }
        if (shown.range) {
            text += formatted("  %8s  %8s", "min", "max");
        }
        if (shown.cells > 0) {
            text += formatted("  %-*s", shown.cells, "last counts, 0.1 s each");
        }
        return text;
    }

    bool draw(int64_t elapsed_ns, bool last) {
        for (row &line : rows_) {
            close_periods(line, elapsed_ns);
        }
        const terminal_size size = look_.size();
        // One column spare: a line that fills the last column leaves some terminals' cursor
        // waiting to wrap.
        const int width = std::max(size.columns - 1, 1);
        std::string screen;
        if (!drawn_) {
            screen += CURSOR_HIDDEN;
        } else if (size.columns != drawn_size_.columns || size.rows != drawn_size_.rows) {
            screen += SCREEN_CLEARED;
        } else if (lines_drawn_ > 0) {
            screen += "\r\x1b[" + std::to_string(lines_drawn_) + "A";
        }
        screen += ERASED_BELOW;

        const columns shown = fitting_columns(width);
        std::vector<std::string> lines;
        // Sizes go through to_string: MinGW's printf knows no %zu.
        lines.push_back(formatted("zelk watch  %.1f s  ", static_cast<double>(elapsed_ns) / 1e9) +
                        std::to_string(rows_.size()) +
                        (rows_.size() == 1 ? " channel" : " channels") +
                        (look_.provider.empty() ? "" : "  " + look_.provider));
        // Title, header, and the line the cursor rests on must fit with the rows; a terminal
        // too short for a row and a note gets the title alone.
        const int room = size.rows - 3;
        if (room >= 1) {
            lines.push_back(header_text(shown));
            const bool all_fit = rows_.size() <= static_cast<size_t>(room);
            const size_t rows_shown = all_fit ? rows_.size() : static_cast<size_t>(room - 1);
            for (size_t n = 0; n < rows_shown; ++n) {
                lines.push_back(row_text(rows_[n], shown, elapsed_ns));
            }
            if (!all_fit) {
                lines.push_back("... " + std::to_string(rows_.size() - rows_shown) +
                                " more channels: a taller terminal shows them");
            }
        }
        for (const std::string &line : lines) {
            screen += cut(line, width);
            screen += "\n";
        }
        if (last) {
            screen += CURSOR_SHOWN;
        }
        drawn_ = true;
        drawn_size_ = size;
        lines_drawn_ = static_cast<int>(lines.size());
        next_draw_ns_ = (elapsed_ns / REDRAW_NS + 1) * REDRAW_NS;
        return write_output(screen) && flush_output();
    }

    table_look look_;
    std::vector<row> rows_;
    bool drawn_ = false;
    terminal_size drawn_size_;
    int lines_drawn_ = 0;
    int64_t next_draw_ns_ = 0;
};

} // namespace

std::unique_ptr<watch_sink> live_table_output(const std::vector<channel_address> &channels,
                                              const table_look &look) {
    return std::make_unique<live_table>(channels, look);
}

} // namespace zelk_tool
