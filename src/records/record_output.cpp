/*
 * Turns a format and its values into records. placeStatement walks the format once and drives a
 * sink, which either gathers a unit's record in a buffer and hands it on whole, or places it
 * straight into the caller's text. A sink takes text through place and fill, and endRecord closes
 * the record. The unit buffer is shared by all statements, so writeRecord holds the record lock
 * from the first item to the last; writeToText works on its own target and takes no lock.
 */
#include "records/record_output.h"

#include <cstring>
#include <new>

#include "records/bounded_text.h"
#include "records/run_end.h"
#include "records/text_field.h"
#include "records/unit_table.h"
#include "records/units.h"

namespace kestro {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kInitialRecordCapacity = 256;

// Places the items of one statement on a record sink: a unit (records go to the operating
// system) or a text target (one record in memory).
template <typename Sink>
void placeStatement(Sink& sink, OutputFormat format, std::span<const OutputValue> values) {
    // Moves on only at a text or integer field, so values must hold at least one entry for each of
    // these in the format.
    std::size_t nextValue = 0;
    for (const FormatItem& item : format) {
        switch (item.kind) {
            case FormatItemKind::Literal:
                sink.place(item.text);
                break;
            case FormatItemKind::TextField: {
                const std::string_view value = values[nextValue++].text;
                const auto width = static_cast<std::size_t>(item.width);
                // Text is right-aligned and cut on the right: in width 5, "abc" is preceded by two
                // blanks and "abcdefg" becomes "abcde".
                if (value.size() < width) {
                    sink.fill(' ', width - value.size());
                }
                sink.place(value.substr(0, width));
                break;
            }
            case FormatItemKind::IntegerField: {
                const DecimalText number(values[nextValue++].integer, item.minDigits);
                const auto width = static_cast<std::size_t>(item.width);
                // A number is never cut: in width 3, 12 gets one blank before it and 1234 becomes
                // three asterisks.
                if (number.text().size() > width) {
                    sink.fill('*', width);
                } else {
                    sink.fill(' ', width - number.text().size());
                    sink.place(number.text());
                }
                break;
            }
            case FormatItemKind::RecordBreak:
                for (int i = 0; i < item.count; ++i) {
                    sink.endRecord();
                }
                break;
            case FormatItemKind::NoAdvance:
                sink.setNoAdvance();
                break;
        }
    }
    sink.endRecord();
}

// The record under construction for units; its storage lives for the run.
class UnitRecordSink {
  public:
    UnitRecordSink(int unit, detail::RecordGuard& lock) : unit_(unit), lock_(lock) {}

    void place(std::string_view text) {
        reserve(text.size());
        // memcpy must not get a null pointer even for no bytes, and an empty view may hold one.
        if (!text.empty()) {
            std::memcpy(storage_ + length_, text.data(), text.size());
        }
        length_ += text.size();
    }
    void fill(char c, std::size_t count) {
        reserve(count);
        std::memset(storage_ + length_, c, count);
        length_ += count;
    }
    void setNoAdvance() { noAdvance_ = true; }
    // The line end joins the buffer first, so that record and line end go out in one call. No
    // advance holds for one record only.
    void endRecord() {
        if (!noAdvance_) {
            place(kLineEnd);
        }
        detail::writeUnitBytes(unit_, {storage_, length_}, lock_);
        length_ = 0;
        noAdvance_ = false;
    }

  private:
    // Keeps room for a line end besides the text: 300 bytes on an empty buffer of 256 need 302, so
    // the capacity doubles to 512.
    void reserve(std::size_t more) {
        if (length_ + more + kLineEnd.size() <= capacity_) {
            return;
        }
        std::size_t capacity = capacity_ == 0 ? kInitialRecordCapacity : capacity_;
        while (capacity < length_ + more + kLineEnd.size()) {
            capacity *= 2;
        }
        char* grown = new (std::nothrow) char[capacity];
        if (grown == nullptr) {
            reportFailure(kOutputOverflowsRecord, unit_, 0);
        }
        if (length_ > 0) {
            std::memcpy(grown, storage_, length_);
        }
        delete[] storage_;
        storage_ = grown;
        capacity_ = capacity;
    }

    static inline char* storage_ = nullptr;
    static inline std::size_t capacity_ = 0;
    int unit_;
    detail::RecordGuard& lock_;
    std::size_t length_ = 0;
    bool noAdvance_ = false;
};

// Blanks the target before any item is placed, so a short record stays blank-padded, and no value
// may view the target's own bytes.
class TextTargetSink {
  public:
    explicit TextTargetSink(std::span<char> target) : target_(target) { moveText(target_, {}); }

    void place(std::string_view text) {
        claim(text.size());
        if (!text.empty()) {
            std::memcpy(target_.data() + column_, text.data(), text.size());
        }
        column_ += text.size();
    }
    void fill(char c, std::size_t count) {
        claim(count);
        std::memset(target_.data() + column_, c, count);
        column_ += count;
    }
    // Nothing to leave out here: a text target gets no line end.
    void setNoAdvance() {}
    // A text target holds one record: a record break inside a statement goes beyond it.
    void endRecord() {
        if (ended_) {
            overflow();
        }
        ended_ = true;
    }

  private:
    void claim(std::size_t count) {
        // column_ never exceeds the size, so the subtraction cannot wrap: in a target of 10 with
        // column_ at 8, 2 bytes fit and 3 end the run.
        if (ended_ || count > target_.size() - column_) {
            overflow();
        }
    }
    [[noreturn]] static void overflow() {
        reportFailure(kOutputOverflowsRecord, kTextTargetUnit, 0);
    }

    std::span<char> target_;
    std::size_t column_ = 0;
    bool ended_ = false;
};

}  // namespace

void writeRecord(int unit, OutputFormat format, std::span<const OutputValue> values) {
    // A console record of a run that a check makes: nobody reads it, and a console format has
    // nothing that could fail.
    if (unit == kSilentUnit) {
        return;
    }
    std::unique_lock lock(detail::recordLock());
    UnitRecordSink sink(unit, lock);
    placeStatement(sink, format, values);
}

void writeToText(std::span<char> target, OutputFormat format, std::span<const OutputValue> values) {
    TextTargetSink sink(target);
    placeStatement(sink, format, values);
}

}  // namespace kestro
