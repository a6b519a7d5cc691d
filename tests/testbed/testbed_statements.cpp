// SPDX-License-Identifier: MIT
#include "testbed_statements.h"

#include "call_selection.h"
#include "simulator/statement_words.h"
#include "simulator/user_statements.h"

#include <cstring>

namespace zelk_sim {

namespace {

using arguments = statement_arguments;

constexpr uint32_t HIGHEST_CONFIG_REGISTER = 0xFC;
constexpr uint32_t CONFIG_REGISTER_ALIGNMENT = 4;
constexpr uint32_t HIGHEST_CHANNEL_OFFSET = 3;
constexpr uint32_t LARGEST_HANDLE = 0xFFFFFFFF; // what every platform's handle holds

// What the test bed's statements fill in: the user's builder for the devices and the user's
// faults, and the rest of the description beside it.
struct testbed_builder {
    bus_builder bus;
    testbed_description description;
};

void count_lie(testbed_builder &builder, const arguments &words) {
    words.expect(1);
    builder.description.counted_devices = number(words[0], "count", UINT32_MAX);
}

size_t user_form_named(const char *name) {
    const std::vector<statement_form> &forms = user_forms();
    size_t form = 0;
    while (std::strcmp(forms[form].name, name) != 0) {
        ++form;
    }
    return form;
}

// `fault index-search INDEX` is the user's fault; with `hands-back N` after it, the test bed's.
void index_search(testbed_builder &builder, const arguments &words) {
    if (words.count() == 1) {
        parse_user_statement(user_form_named("fault index-search"), builder.bus, words);
        return;
    }
    words.expect(3);
    if (words[1] != "hands-back") {
        throw statement_error{"expected \"hands-back\", not " + quoted(words[1])};
    }
    builder.description.hand_backs.push_back({index_or_every(words[0], "index", MAX_DEVICES - 1),
                                              parse_hand_back(words[2]), words.line()});
}

sdk_call operation(const std::string &word) {
    const std::vector<std::string> &names = sdk_call_names();
    for (size_t call = 0; call < names.size(); ++call) {
        if (word == names[call]) {
            return static_cast<sdk_call>(call);
        }
    }
    std::string expected;
    for (size_t call = 0; call < names.size(); ++call) {
        expected += (call == 0 ? "" : call + 1 == names.size() ? " or " : ", ") + names[call];
    }
    throw statement_error{"unknown operation " + quoted(word) + " (expected " + expected + ")"};
}

void call_fault(testbed_builder &builder, const arguments &words) {
    if (words.count() < 2) {
        words.refuse();
    }
    call_fault_entry entry;
    entry.call = operation(words[0]);
    std::vector<std::string> numbers;
    for (size_t word = 1; word < words.count(); ++word) {
        numbers.push_back(words[word]);
    }
    entry.failure.selects_call =
        call_numbers(numbers, "expected \"" + usage(words.form()) + "\"").as_selector();
    builder.description.call_faults.push_back(entry);
}

void pci(testbed_builder &builder, const arguments &words) {
    if (words.count() < 2 || words.count() % 2 != 0) {
        words.refuse();
    }
    device_entry entry;
    entry.kind = device_kind::pci;
    entry.vendor_id = number(words[0], "vendor ID", 0xFFFF);
    entry.device_id = number(words[1], "device ID", 0xFFFF);
    for (size_t word = 2; word < words.count(); word += 2) {
        const uint32_t value = number(words[word + 1], "register", UINT32_MAX);
        if (words[word] == "subsystem") {
            entry.subsystem_register = value;
        } else if (words[word] == "bar2") {
            entry.bar2_register = value;
        } else {
            throw statement_error{"expected \"" + usage(words.form()) + "\", not " +
                                  quoted(words[word])};
        }
    }
    builder.bus.add_device(entry);
}

void port(testbed_builder &builder, const arguments &words) {
    if (words.count() < 4) {
        words.refuse();
    }
    port_entry entry;
    entry.line = words.line();
    entry.board = index_or_every(words[0], "board", MAX_BOARDS - 1);
    entry.channel = index_or_every(words[1], "channel", CHANNELS_PER_BOARD - 1);
    entry.offset = index_or_every(words[2], "offset", HIGHEST_CHANNEL_OFFSET);
    for (size_t word = 3; word < words.count(); ++word) {
        entry.bytes.push_back(static_cast<uint8_t>(number(words[word], "byte", 0xFF)));
    }
    builder.description.ports.push_back(entry);
}

void config_register(testbed_builder &builder, const arguments &words) {
    words.expect(3);
    register_entry entry;
    entry.line = words.line();
    entry.index = index_or_every(words[0], "index", MAX_DEVICES - 1);
    entry.offset = number(words[1], "register", HIGHEST_CONFIG_REGISTER);
    if (entry.offset % CONFIG_REGISTER_ALIGNMENT != 0) {
        throw statement_error{"register " + excerpt(words[1]) + " is not a multiple of 4"};
    }
    entry.value = number(words[2], "value", UINT32_MAX);
    builder.description.registers.push_back(entry);
}

template <sdk_quirk quirk>
void quirk_statement(testbed_builder &builder, const arguments &words) {
    words.expect(0);
    builder.description.quirks |= quirk;
}

void first_handle(testbed_builder &builder, const arguments &words) {
    words.expect(1);
    builder.description.first_handle = number(words[0], "handle", LARGEST_HANDLE);
}

void virtual_clock(testbed_builder &builder, const arguments &words) {
    words.expect(1);
    builder.description.clock.virtual_start = number(words[0], "tick count", UINT32_MAX);
}

void clock_steps(testbed_builder &builder, const arguments &words) {
    if (words.count() == 0) {
        words.refuse();
    }
    std::vector<uint32_t> steps;
    for (size_t word = 0; word < words.count(); ++word) {
        steps.push_back(number(words[word], "step", UINT32_MAX));
    }
    builder.description.clock.steps = steps;
}

struct testbed_statement {
    statement_form form;
    void (*parse)(testbed_builder &, const arguments &);
};

const testbed_statement TESTBED_STATEMENTS[] = {
    {{"fault count-search lies", "COUNT"}, count_lie},
    {{"fault index-search", "INDEX hands-back N"}, index_search},
    {{"fault call", "OPERATION N[,N...] [of every P]"}, call_fault},
    {{"pci", "VENDOR DEVICE [subsystem REGISTER] [bar2 REGISTER]"}, pci},
    {{"port", "BOARD CHANNEL OFFSET BYTE..."}, port},
    {{"register", "INDEX REGISTER VALUE"}, config_register},
    {{"quirk handle-on-failed-open", ""}, quirk_statement<quirk_handle_on_failed_open>},
    {{"quirk value-on-failed-read", ""}, quirk_statement<quirk_value_on_failed_read>},
    {{"quirk high-bits-on-read", ""}, quirk_statement<quirk_high_bits_on_read>},
    {{"quirk location-on-failed-find", ""}, quirk_statement<quirk_location_on_failed_find>},
    {{"handles from", "N"}, first_handle},
    {{"clock virtual", "START"}, virtual_clock},
    {{"clock steps", "MS..."}, clock_steps},
};

// Takes "status N" off the end of a fault statement's words: the status the failure answers
// instead of ZELK_SIM_STATUS_INJECTED_FAULT. Nothing when the words do not end so.
std::optional<uint32_t> take_status(std::vector<std::string> &words) {
    if (words.size() < 2 || words[words.size() - 2] != "status") {
        return std::nullopt;
    }
    const uint32_t status = number(words.back(), "status", UINT32_MAX);
    if (status == SDK_SUCCESS) {
        throw statement_error{"a fault answers a status other than success (512)"};
    }
    words.resize(words.size() - 2);
    return status;
}

// Faults that change an answer rather than make an operation fail take no modifier.
bool fails_an_operation(fault_kind kind) {
    return kind != fault_kind::ready_stuck && kind != fault_kind::restless;
}

// The modifiers of a fault statement, given to the fault it stated: a user's fault that fails
// an operation takes both, `fault call` its status only.
void modify(testbed_builder &builder, size_t faults_before, size_t calls_before,
            const arguments &words, const std::optional<uint32_t> &status,
            const std::optional<call_selection> &calls) {
    std::vector<fault_entry> &faults = builder.bus.description().faults;
    std::vector<call_fault_entry> &call_faults = builder.description.call_faults;
    injected_failure *failure = nullptr;
    if (faults.size() > faults_before && fails_an_operation(faults.back().kind)) {
        failure = &faults.back().failure;
    } else if (call_faults.size() > calls_before) {
        if (calls) {
            words.refuse();
        }
        failure = &call_faults.back().failure;
    } else if (status) {
        throw statement_error{"this fault fails no operation: it takes no status"};
    } else {
        throw statement_error{"this fault fails no call: it takes no call numbers"};
    }
    if (status) {
        failure->status = *status;
    }
    if (calls) {
        failure->selects_call = calls->as_selector();
    }
}

void statement(testbed_builder &builder, const std::vector<std::string> &line_words, int line) {
    std::vector<std::string> words = line_words;
    std::optional<uint32_t> status;
    std::optional<call_selection> calls;
    if (words[0] == "fault") {
        status = take_status(words);
        calls = take_calls(words);
    }
    const size_t faults_before = builder.bus.description().faults.size();
    const size_t calls_before = builder.description.call_faults.size();
    const statement_arguments found = match_statement(words, testbed_forms(), line);
    const size_t users = user_forms().size();
    if (found.form_index() < users) {
        parse_user_statement(found.form_index(), builder.bus, found);
    } else {
        TESTBED_STATEMENTS[found.form_index() - users].parse(builder, found);
    }
    if (status || calls) {
        modify(builder, faults_before, calls_before, found, status, calls);
    }
}

} // namespace

const std::vector<statement_form> &testbed_own_forms() {
    static const std::vector<statement_form> forms = [] {
        std::vector<statement_form> listed;
        for (const testbed_statement &own : TESTBED_STATEMENTS) {
            listed.push_back(own.form);
        }
        return listed;
    }();
    return forms;
}

const std::vector<statement_form> &testbed_forms() {
    static const std::vector<statement_form> forms = [] {
        std::vector<statement_form> listed = user_forms();
        listed.insert(listed.end(), testbed_own_forms().begin(), testbed_own_forms().end());
        return listed;
    }();
    return forms;
}

const std::vector<statement_form> &testbed_modifiers() {
    static const std::vector<statement_form> modifiers = {
        {"calls", "N[,N...] [of every P]"},
        {"status", "N"},
    };
    return modifiers;
}

const std::vector<std::string> &sdk_call_names() {
    static const std::vector<std::string> names = {"find",  "config-read", "open",
                                                   "close", "port-read",   "port-write"};
    return names;
}

std::optional<testbed_description> parse_testbed_description(const std::string &text,
                                                             std::string &error) {
    testbed_builder builder;
    if (!parse_lines(text, error, [&](const std::vector<std::string> &words, int line) {
            statement(builder, words, line);
        })) {
        return std::nullopt;
    }
    builder.description.bus = builder.bus.description();
    return builder.description;
}

} // namespace zelk_sim
