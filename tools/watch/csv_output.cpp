// SPDX-License-Identifier: MIT
#include "platform/standard_output.h"
#include "watch/utc_time.h"
#include "watch/watch_output.h"

#include <charconv>
#include <cmath>

namespace zelk_tool {

namespace {

constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t NS_PER_US = 1'000;
constexpr int64_t MS_PER_SECOND = 1000;
constexpr int MICROSECOND_DIGITS = 6;
constexpr int RATE_DIGITS = 1;

// One header line and plain comma-separated fields, no quoting needed: what every CSV reader
// takes. Times in seconds and rates in hertz, the units of the Python package's readings:
// utc and time_seconds come from one start, so they never disagree about the order of rows.
class csv : public watch_sink {
public:
    csv(std::vector<channel_address> channels, const csv_context &context)
        : channels_(std::move(channels)), context_(context),
          settings_("," + std::to_string(context.mode) + "," + std::to_string(context.mode_param)) {
        (void)write_output(CSV_HEADER + std::string("\n"));
    }

    bool delivered(const watch_reading &reading) override {
        const channel_address &where = channels_[reading.index];
        row_ = utc_of(context_.start_unix_ms + reading.elapsed_ns / NS_PER_MS);
        append_fixed(reading.elapsed_ns / NS_PER_US, MICROSECOND_DIGITS);
        append_field(where.board);
        append_field(where.channel);
        row_ += settings_;
        append_field(reading.count);
        append_fixed((reading.gate_ns + NS_PER_US / 2) / NS_PER_US, MICROSECOND_DIGITS);
        append_fixed(std::llround(reading.rate_hz() * 10.0), RATE_DIGITS);
        row_ += '\n';
        flushing_.wrote(reading.elapsed_ns);
        return write_output(row_);
    }

    bool round_done(int64_t elapsed_ns) override { return flushing_.round_done(elapsed_ns); }
    int64_t next_round_ns() const override { return flushing_.next_ns(); }
    bool finish(int64_t /*elapsed_ns*/) override { return flush_output(); }

private:
    // Thousands of rows a second share their date and time down to the second: it is formatted
    // once a second, the milliseconds each row.
    const std::string &utc_of(int64_t unix_ms) {
        const int64_t second = unix_ms / MS_PER_SECOND;
        if (second != formatted_second_) {
            formatted_second_ = second;
            utc_ = utc_text(second * MS_PER_SECOND);
        }
        const auto millis = static_cast<int>(unix_ms % MS_PER_SECOND);
        utc_[utc_.size() - 4] = static_cast<char>('0' + millis / 100);
        utc_[utc_.size() - 3] = static_cast<char>('0' + millis / 10 % 10);
        utc_[utc_.size() - 2] = static_cast<char>('0' + millis % 10);
        return utc_;
    }

    // Rows are built in one buffer that keeps its room: a watch writes thousands a second.
    void append_field(int64_t value) {
        char digits[24];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
        row_ += ',';
        row_.append(digits, written.ptr);
    }

    // `scaled` with its last `decimals` digits after the point: 10000 with 6 is 0.010000.
    void append_fixed(int64_t scaled, int decimals) {
        int64_t unit = 1;
        for (int n = 0; n < decimals; ++n) {
            unit *= 10;
        }
        const bool negative = scaled < 0;
        const int64_t magnitude = negative ? -scaled : scaled;
        row_ += negative ? ",-" : ",";
        char digits[24];
        std::to_chars_result written =
            std::to_chars(digits, digits + sizeof digits, magnitude / unit);
        row_.append(digits, written.ptr);
        row_ += '.';
        written = std::to_chars(digits, digits + sizeof digits, magnitude % unit);
        row_.append(static_cast<size_t>(decimals - (written.ptr - digits)), '0');
        row_.append(digits, written.ptr);
    }

    std::vector<channel_address> channels_;
    batched_flush flushing_;
    std::string row_;
    int64_t formatted_second_ = -1;
    std::string utc_;
    csv_context context_;
    std::string settings_;
};

} // namespace

std::unique_ptr<watch_sink> csv_output(const std::vector<channel_address> &channels,
                                       const csv_context &context) {
    return std::make_unique<csv>(channels, context);
}

} // namespace zelk_tool
