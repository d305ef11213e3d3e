// The checks of a saved varnholt-report --json document that several system
// tests share: against the document's JSON Schema, and written back as the
// text report's lines.
#pragma once

#include <string>

#include "support/commands.h"

namespace varnholt::testing {

// tests/schema/validate_report_json.py on the document at `path`: status 0
// when it follows the schema, else the validator's account of what is wrong.
CommandResult ValidateReportJson(const std::string& path);

// tests/system/json_as_text.jq on the document at `path`: the text report's
// lines for the same adapters.
CommandResult ReportJsonAsText(const std::string& path);

}  // namespace varnholt::testing
