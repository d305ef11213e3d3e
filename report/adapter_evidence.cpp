/*
 * Writes a text block for each adapter walked: its name, its evidence lines indented by two
 * spaces, and an empty line. Only the end of an adapter writes, since the evidence is looked up by
 * index alone.
 */
#include "report/adapter_evidence.h"

#include "base/safe_text.h"
#include "report/adapter_walk.h"
#include "report/value_text.h"

namespace varnholt {
namespace {

class EvidenceBlocks : public AdapterVisitor {
public:
    EvidenceBlocks(AdapterEvidence& evidence, LineList& lines) : evidence_(evidence), lines_(lines) {}

    void BeginAdapter(const IP_ADAPTER_INFO&) override {}
    void PerAdapter(const IP_PER_ADAPTER_INFO&) override {}

    void EndAdapter(const IP_ADAPTER_INFO& adapter) override {
        std::string block = "AdapterName=";
        AppendVisibleText(block, FieldText(adapter.AdapterName));
        block.push_back('\n');
        // Escaping keeps a line break inside a value from starting a line of its own.
        for (const std::string& line : evidence_.EvidenceFor(adapter.Index)) {
            block.append("  ");
            AppendVisibleText(block, line);
            block.push_back('\n');
        }
        block.push_back('\n');
        lines_.AppendLines(block);
    }

private:
    AdapterEvidence& evidence_;
    LineList& lines_;
};

}  // namespace

// The list is cleared first and stays empty when there are no adapters.
void WriteAdapterEvidence(AdapterInfoSource& source, AdapterEvidence& evidence, LineList& lines) {
    EvidenceBlocks blocks(evidence, lines);
    WriteAdapterLines(source, lines, blocks);
}

}  // namespace varnholt
