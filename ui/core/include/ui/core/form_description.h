// The stored description of a form: a readable text that names the form's
// components, their classes, their settings and the handlers of their events.
//
//   # comment
//   object Form1 : TForm1 {
//     Caption = "Varnholt"          string, with \" and \\ escapes
//     Left = 192                    integer
//     BorderStyle = bsSingle        identifier (also true/false)
//     BorderIcons = [biSystemMenu]  set of identifiers
//     Font.Name = "MS Sans Serif"   dotted names reach nested settings
//     object Button1 : TButton {
//       OnClick = Button1Click      event: the name of a published handler
//     }
//   }
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

struct DescriptionValue {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind = Kind::Integer;
    long long integer = 0;
    std::string text;                // string or identifier
    std::vector<std::string> items;  // set members
};

struct DescriptionProperty {
    std::string name;
    DescriptionValue value;
    int line = 0;
};

struct ObjectDescription {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<DescriptionProperty> properties;
    std::vector<ObjectDescription> children;
};

// Parses a description; a malformed one throws an Exception that names
// `source`, the line and what was expected.
ObjectDescription ParseFormDescription(std::string_view text, const std::string& source);

// The failure of a description named `source` at `line`: "Form description
// <source>, line <line>: <what>".
Exception DescriptionError(const std::string& source, int line, const std::string& what);

// Texts of values, for error messages.
std::string DescribeValue(const DescriptionValue& value);
