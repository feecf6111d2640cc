/*
 * Records each DialogControls call as a ControlEvent in the order it arrives, instead of drawing
 * anything. Every call goes through Record, which appends the event and then calls the optional
 * onEvent hook. ShowFailure keeps its detail in a separate list and records only the text, as a
 * plain message box. The query helpers filter the recorded list without changing it. PrintTo lets
 * gtest show events readably in failure messages.
 */
#include "tests/operations/RecordingControls.h"

#include <ostream>
#include <utility>

#include "resources/StringTable.h"

namespace torvane::operations::testing {

// gtest finds this overload through argument-dependent lookup and uses it to print a ControlEvent.
// Each kind prints only the fields it uses: Range(7, 0, 100) prints "range 7 0..100". Both message
// kinds begin with "message", so a captioned box differs from a plain one only by its trailing
// caption.
void PrintTo(const ControlEvent& event, std::ostream* out) {
  using Kind = ControlEvent::Kind;
  switch (event.kind) {
    case Kind::Text: *out << "text " << event.id << " \"" << event.text << '"'; break;
    case Kind::Show: *out << "show " << event.id; break;
    case Kind::Hide: *out << "hide " << event.id; break;
    case Kind::Enable: *out << "enable " << event.id; break;
    case Kind::Disable: *out << "disable " << event.id; break;
    case Kind::Range: *out << "range " << event.id << ' ' << event.first << ".." << event.second; break;
    case Kind::Position: *out << "position " << event.id << ' ' << event.first; break;
    case Kind::Message: *out << "message \"" << event.text << '"'; break;
    case Kind::CaptionedMessage: *out << "message \"" << event.text << "\" captioned \"" << event.caption << '"'; break;
  }
}

// The event is appended before the hook runs, so a hook that looks at Events() already sees this
// event as the last one.
void RecordingControls::Record(ControlEvent event) {
  events_.push_back(std::move(event));
  if (onEvent) onEvent(events_.back());
}

void RecordingControls::ShowMessage(const std::string& text) { Record(ControlEvent::Box(text)); }

void RecordingControls::SetControlText(int id, const std::string& text) {
  Record(ControlEvent::SetText(id, text));
}

void RecordingControls::ShowControl(int id, bool show) {
  Record(show ? ControlEvent::Shown(id) : ControlEvent::Hidden(id));
}

void RecordingControls::EnableControl(int id, bool enable) {
  // There is no factory for Enable or Disable, so the event is built by aggregate initialisation
  // in field order: kind, id, text, caption, first, second.
  Record({enable ? ControlEvent::Kind::Enable : ControlEvent::Kind::Disable, id, {}, {}, 0, 0});
}

void RecordingControls::SetBarRange(int id, int minimum, int maximum) {
  Record(ControlEvent::Range(id, minimum, maximum));
}

void RecordingControls::SetBarPosition(int id, int position) { Record(ControlEvent::Position(id, position)); }

// The language is fixed when the recorder is constructed. The table's result is copied into a
// std::string.
std::string RecordingControls::LoadString(int id) { return std::string(resources::LoadString(id, language_)); }

void RecordingControls::ShowFailure(const std::string& text, const std::string& detail) {
  // The detail is stored before the message is recorded, so an onEvent hook fired by that message
  // can already see it in Details().
  details_.push_back(detail);
  ShowMessage(text);
}

void RecordingControls::ShowCaptionedMessage(const std::string& text, const std::string& caption) {
  Record(ControlEvent::CaptionedBox(text, caption));
}

std::vector<ControlEvent> RecordingControls::EventsWithoutPositionsOf(int id) const {
  std::vector<ControlEvent> kept;
  for (const ControlEvent& event : events_) {
    // Drops only the Position events of bar `id`. Positions of other bars and every other kind of
    // event stay, in their original order.
    if (event.kind != ControlEvent::Kind::Position || event.id != id) kept.push_back(event);
  }
  return kept;
}

std::vector<int> RecordingControls::PositionsOf(int id) const {
  std::vector<int> positions;
  for (const ControlEvent& event : events_) {
    if (event.kind == ControlEvent::Kind::Position && event.id == id) positions.push_back(event.first);
  }
  return positions;
}

std::vector<std::string> RecordingControls::Messages() const {
  std::vector<std::string> texts;
  for (const ControlEvent& event : events_) {
    // Only the message text is collected, so the caption of a captioned box is left out.
    if (event.kind == ControlEvent::Kind::Message || event.kind == ControlEvent::Kind::CaptionedMessage)
      texts.push_back(event.text);
  }
  return texts;
}

std::string RecordingControls::TextOf(int id) const {
  // Walks from the newest event, so the most recent SetControlText wins. An empty result cannot be
  // told apart from an explicit set to empty text.
  for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
    if (it->kind == ControlEvent::Kind::Text && it->id == id) return it->text;
  }
  return {};
}

}  // namespace torvane::operations::testing
