// Steps the burn and the erase share; not for callers outside operations/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "operations/CameraContext.h"
#include "operations/Operations.h"
#include "operations/Outcome.h"
#include "operations/Progress.h"

namespace torvane::operations {

// Opens the camera for flash work, identifies the flash and, unless it refuses what it found, switches
// write protection off. Refused: no flash answers, a part the tool cannot program, or (`needsWholeImage`)
// a part smaller than the image; the flash is then untouched. Nothing on success; otherwise the failure,
// with the message to show in `text`.
std::optional<OperationFailure> PrepareFlash(CameraContext& context, ProgressObserver& observer, bool needsWholeImage,
                                             std::string& text);

// PrepareFlash, then the chip erase (the default register: no firmware tag is known to the workflows),
// each told as its step. Nothing when the flash is erased and ready for its blank check; otherwise the
// failure, with the message in `text`.
std::optional<OperationFailure> PrepareAndErase(CameraContext& context, ProgressObserver& observer,
                                                bool needsWholeImage, std::string& text);

// The report's requests (since `requestsBefore`) and the flash the operation identified.
void FinishReport(OperationReport& report, const CameraContext& context, std::uint64_t requestsBefore);

// The flash as `selection` found it, once some answer showed that a flash is there.
std::optional<FlashFound> FlashFoundBy(const flash::FlashSelection& selection);

// One group of a blank check at `address`: the failure when the camera does not answer the read (a read
// that proves nothing proves nothing blank) or the group is not blank; the flash is partly written by then.
std::optional<OperationFailure> CheckBlankGroup(CameraContext& context, std::uint64_t since, std::uint32_t address);

// After EraseIdentifiedFlash: the failure when its busy wait ran out or one of its requests failed (the
// requests counted from `since`).
std::optional<OperationFailure> EraseFailure(CameraContext& context, std::uint64_t since);

}  // namespace torvane::operations
