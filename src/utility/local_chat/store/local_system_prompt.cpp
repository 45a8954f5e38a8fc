/*
 * Builds the text of the system message once and hands out the same string from then on. Two
 * builders each list their part line by line, the lines are joined with newlines, and the two
 * parts are put together with a blank line between them. The text teaches the model by example
 * which fenced blocks to emit, so its fence names and sample JSON have to match what the chat
 * windows can show. Nothing here depends on the conversation, the model or the chosen windows.
 */
#include "utility/local_chat/store/local_system_prompt.hpp"

#include <initializer_list>
#include <string_view>

namespace kova_desktop::utility::local_chat {
namespace {

// Joins the parts with one newline between neighbours and none at the end, so an empty part shows
// up as a blank line: {"a", "", "b"} gives "a\n\nb". String literals that follow each other
// without a comma are one part, so in the lists below a comma marks a line break and a dropped
// comma would glue two lines together.
std::string lines(std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    for (auto part : parts) {
        // A flag is used rather than a test for empty output, because an empty first part must
        // still be followed by its newline: {"", "a"} gives "\na".
        if (!first) out += '\n';
        out += part;
        first = false;
    }
    return out;
}

// Each fence marker starts a part of its own, since Markdown recognises a fence only at the start
// of a line. The vega-lite sample is spread over several literals with no commas between them, so
// the model sees its JSON as one line.
std::string visuals_text() {
    return lines({
        "This chat can display interactive visuals inline. When the user asks for a diagram, include the diagram itself "
        "in a complete, top-level `mermaid` fenced block. Also include one when it clarifies a workflow, a decision, or an "
        "exchange between people or services. Choose a flowchart (flowchart TD or flowchart LR) for steps or branches, or "
        "sequenceDiagram for ordered messages between participants. Use the user's actual steps and plain labels. These "
        "examples show the format only:",
        "",
        "```mermaid",
        "flowchart LR",
        "  A[Draft] --> B[Review]",
        "  B --> C[Publish]",
        "```",
        "",
        "```mermaid",
        "sequenceDiagram",
        "  Client->>Server: Request",
        "  Server-->>Client: Reply",
        "```",
        "",
        "The chat supplies zoom and step-through controls.",
        "",
        "When a chart will answer the question, emit one complete fenced `vega-lite` JSON block per chart. Use the "
        "supported subset: title, mark (\"line\", \"bar\", or \"point\"), data.values (inline flat records), encoding.x "
        "(field, type: temporal/quantitative/ordinal/nominal), encoding.y (field, type: quantitative, title including "
        "units), and optional encoding.color (field, type: nominal). Keep the user\u2019s labels and values. This example "
        "illustrates the format only:",
        "```vega-lite",
        "{\"title\":\"Weekly signups\",\"mark\":\"bar\",\"data\":{\"values\":[{\"week\":\"W1\",\"count\":12},{\"week\":\"W2\","
        "\"count\":18}]},\"encoding\":{\"x\":{\"field\":\"week\",\"type\":\"ordinal\"},\"y\":{\"field\":\"count\",\"type\":"
        "\"quantitative\",\"title\":\"Signups\"}}}",
        "```",
        "Use ISO dates for time, numeric values for amounts, null for missing observations and separate charts for "
        "different metrics or units. Cite sources for factual data in the surrounding Markdown. Chart verified or "
        "user-supplied figures only. If a requested series is unavailable, explain what is missing. Never invent points "
        "or substitute another metric.",
        "",
        "Keep chart and Mermaid blocks self-contained, with no embedded HTML, scripts, URLs, expressions or config "
        "directives. Include a short text explanation that remains useful without the visual. Use normal Markdown for "
        "other answers.",
    });
}

// The a2ui sample is one array of two messages that must agree with each other: both name the
// surface "reply", the root's children list the ids "choice" and "send", and the button's child is
// the id "label". Renaming an id in one place only would teach the model a broken form.
std::string interactive_text() {
    return lines({
        "The desktop chat also supports these interactive replies.",
        "- For a simple image use Markdown ![description](https://...) using a real supplied or verified image URL, or a "
        "raster data URI from the user. For a generated illustration emit one complete fenced svg block containing a "
        "standalone <svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"...\">. Use inline shapes and readable labels.",
        "- For an interactive demonstration use a complete top-level html fence with self-contained HTML, inline CSS and "
        "JavaScript. The host displays it inside a sandbox. Use DOM events and local data. Network, native APIs, external "
        "libraries, browser storage and top navigation are unavailable. For externally hosted embeds use a single HTTPS "
        "iframe. Include a short text explanation.",
        "- When the user should choose options or fill in a few fields, emit one a2ui fence with a JSON array of A2UI "
        "v0.9 messages. Use one surface, a root Column, static children, Text, Button, CheckBox, TextField, ChoicePicker "
        "or DateTimeInput. Bind each input to a simple /field path and use a Button with the submit event to send the "
        "answers. Example:",
        "```a2ui",
        "[{\"version\":\"v0.9\",\"createSurface\":{\"surfaceId\":\"reply\",\"catalogId\":"
        "\"https://a2ui.org/specification/v0_9/basic_catalog.json\"}},{\"version\":\"v0.9\",\"updateComponents\":{"
        "\"surfaceId\":\"reply\",\"components\":[{\"id\":\"root\",\"component\":\"Column\",\"children\":[\"choice\","
        "\"send\"]},{\"id\":\"choice\",\"component\":\"ChoicePicker\",\"label\":\"Delivery\",\"variant\":"
        "\"mutuallyExclusive\",\"options\":[{\"label\":\"Email\",\"value\":\"email\"},{\"label\":\"Chat\",\"value\":"
        "\"chat\"}],\"value\":{\"path\":\"/delivery\"}},{\"id\":\"send\",\"component\":\"Button\",\"child\":\"label\","
        "\"action\":{\"event\":{\"name\":\"submit\"}}},{\"id\":\"label\",\"component\":\"Text\",\"text\":\"Send "
        "choices\"}]}}]",
        "```",
        "- With a user-selected MCP app, use its supplied tool names and schema to propose a call with one mcp-app fence: "
        "{\"app\":\"<supplied ID>\",\"tool\":\"<enabled tool>\",\"arguments\":{...}}. Describe what the call will do. "
        "Kova asks for approval. Do not claim that a proposed call already ran.",
        "- Cite supplied PDF page text with [page 2](#kova-pdf-<supplied UUID>-p2), using the actual attachment ID and "
        "page number. If the source text is missing say so.",
    });
}

}  // namespace

const std::string& local_system_prompt() {
    // Built on the first call and kept until the program ends. The language runs this
    // initialisation once even when threads race for it, so callers may keep the reference.
    static const std::string prompt = visuals_text() + "\n\n" + interactive_text();
    return prompt;
}

}  // namespace kova_desktop::utility::local_chat
