# Checks that a report is well-formed: every block has its lines in the
# fixed order (one or more address, gateway and DNS lines; the three
# per-adapter lines present or absent together) and ends with an empty
# line, and the blocks come in ascending index order, no index twice.
# Prints "blocks=N" for a well-formed report, else what is wrong, with
# exit code 1.
#
# Usage: awk -f check_report.awk REPORT
BEGIN {
  split("AdapterName Description Address Index Type DhcpEnabled IpAddressList IpMask GatewayList " \
        "DhcpServer AutoconfigEnabled AutoconfigActive DnsServerList HaveWins PrimaryWinsServer " \
        "SecondaryWinsServer", labels, " ")
  for (i = 1; i <= 16; i++) code[labels[i]] = sprintf("%c", 64 + i)  # A to P
  shape = "^ABCDEFG+HI+J(KLM+)?NOP$"
  block = ""; blocks = 0; last = -1; bad = ""
}
function fail(why) { if (bad == "") bad = "line " NR ": " why }
$0 == "" {
  if (block == "") fail("empty line outside a block")
  else if (block !~ shape) fail("block " blocks + 1 " has its lines as " block)
  blocks++; block = ""
  next
}
{
  eq = index($0, "=")
  label = eq ? substr($0, 1, eq - 1) : ""
  if (!(label in code)) { fail("not a report line: " $0); next }
  block = block code[label]
  if (label == "Index") {
    value = substr($0, eq + 1)
    if (value !~ /^-?[0-9]+$/) fail("index is not a number: " value)
    else if (blocks > 0 && value + 0 <= last) fail("index " value " after index " last)
    last = value + 0
  }
}
END {
  if (block != "") fail("the last block is not closed by an empty line")
  if (bad != "") { print bad; exit 1 }
  print "blocks=" blocks
}
