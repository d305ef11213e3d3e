#include "support/report_json.h"

namespace varnholt::testing {

CommandResult ValidateReportJson(const std::string& path) {
    return Run(Quoted(VARNHOLT_PYTHON3) + " " + Quoted(VARNHOLT_JSON_VALIDATOR) + " " + Quoted(VARNHOLT_JSON_SCHEMA) +
               " " + Quoted(path));
}

CommandResult ReportJsonAsText(const std::string& path) {
    return Run("jq -r -f " + Quoted(VARNHOLT_JSON_AS_TEXT) + " " + Quoted(path));
}

}  // namespace varnholt::testing
