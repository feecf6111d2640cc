/*
 * Turns a record into one JSON line and appends it through the platform's AppendLine.
 */
#include "bench/RecordLog.h"

namespace torvane::bench {

// ToJsonLine supplies the ending '\n', so AppendLine writes whole lines as they are.
bool RecordLog::Append(const UnitRecord& record, std::string& error) { return AppendLine(ToJsonLine(record), error); }

}  // namespace torvane::bench
