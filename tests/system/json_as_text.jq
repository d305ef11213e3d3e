# varnholt-report --json written back as the text report's lines (jq -r):
# what the text report gives for the same adapters, when the JSON holds
# every value of it. Fails on a key that is missing, extra or out of order;
# the keys that the text report has no line for (after its own) are checked
# for their presence and order only.
def flag: if . then 1 else 0 end;
def lines($prefix; $values): if ($values | length) == 0 then $prefix else $values[] | $prefix + . end;
def keys_of_block: ["AdapterName", "Description", "Address", "Index", "Type", "DhcpEnabled",
  "IpAddressList", "GatewayList", "DhcpServer"]
  + (if has("AutoconfigEnabled") then ["AutoconfigEnabled", "AutoconfigActive", "DnsServerList"] else [] end)
  + ["HaveWins", "PrimaryWinsServer", "SecondaryWinsServer"]
  + ["Ipv6AddressList", "Ipv6GatewayList", "Ipv6DnsServerList", "Mtu", "OperStatus", "LinkSpeed", "DnsSuffix",
     "LeaseObtained", "LeaseExpires"];

if (keys_unsorted != ["schemaVersion", "adapters"]) then error("top-level keys: \(keys_unsorted)") else . end
| .adapters[]
| if keys_unsorted != keys_of_block then error("keys of \(.AdapterName): \(keys_unsorted)") else . end
| "AdapterName=" + .AdapterName,
  "Description=" + .Description,
  "Address=" + .Address,
  "Index=\(.Index)",
  "Type=\(.Type)",
  "DhcpEnabled=\(.DhcpEnabled | flag)",
  lines("IpAddressList="; [.IpAddressList[].IpAddress]),
  "IpMask=" + (.IpAddressList[0].IpMask // ""),
  lines("GatewayList="; .GatewayList),
  "DhcpServer=" + (.DhcpServer // ""),
  (if has("AutoconfigEnabled") then
     "AutoconfigEnabled=\(.AutoconfigEnabled | flag)",
     "AutoconfigActive=\(.AutoconfigActive | flag)",
     lines("DnsServerList="; .DnsServerList)
   else empty end),
  "HaveWins=\(.HaveWins)",
  "PrimaryWinsServer=" + (.PrimaryWinsServer // ""),
  "SecondaryWinsServer=" + (.SecondaryWinsServer // ""),
  ""
