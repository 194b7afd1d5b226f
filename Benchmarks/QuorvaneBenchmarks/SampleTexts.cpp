/*
 * Builds synthetic documents of a requested length for several editor modes, plus a text of blank
 * lines. The make function picks a chunk builder by mode and appends numbered chunks until the
 * text is long enough, so lengths are UTF-16 units and a text ends on a whole chunk. The random
 * numbers in the JSON records come from a generator seeded afresh in each call, so repeated calls
 * with the same arguments give the same text.
 */
#include "SampleTexts.h"

#include <QStringList>

#include <random>

using namespace Qt::StringLiterals;
using Quorvane::AppMode;

namespace SampleTexts {

namespace {

QString jsonRecord(std::mt19937& random, int index)
{
    std::uniform_int_distribution<int> number(0, 99999);
    // Each arg call fills the lowest marker left, so the calls must follow the order of the
    // numbers. The raw string keeps \" and \n as JSON escapes rather than real quotes and line
    // breaks.
    return uR"(  {
    "id": %1,
    "name": "item-%2 \"quoted\" name",
    "price": %3.%4,
    "ratio": -1.5e-3,
    "active": %5,
    "owner": null,
    "tags": ["alpha", "beta, gamma", "δέλτα"],
    "dimensions": {"width": %6, "height": %7, "unit": "mm"},
    "notes": "line one\nline two: {not: [a, key]}"
  })"_s.arg(index)
        .arg(number(random))
        .arg(number(random))
        .arg(number(random) % 100)
        .arg(index % 2 == 0 ? u"true"_s : u"false"_s)
        .arg(number(random))
        .arg(number(random));
}

QString javascriptChunk(int index)
{
    // One arg call replaces both uses of %1, so the function name stays in step with its comment
    // and differs in every chunk.
    return uR"(// Computes the total of order %1, taxes included.
export async function total%1(order, { rate = 0.2 } = {}) {
    /* Prices are in cents; the rate is a fraction. */
    const lines = order.lines.filter((line) => line.quantity > 0);
    let sum = 0;
    for (const line of lines) {
        sum += line.price * line.quantity; // no rounding yet
    }
    if (sum > 10000 && order.customer?.vip) {
        return Math.round(sum * (1 + rate) * 0.95);
    }
    const label = `order ${order.id}: ${lines.length} lines`;
    console.log("total", label, 'done', 1.5e3);
    return await Promise.resolve(sum * (1 + rate));
}

)"_s.arg(index);
}

QString markdownChunk(int index)
{
    return uR"(## Section %1

Some *emphasis*, some **strong words** and `inline code` in a paragraph that runs
on over a second line with a [link](https://example.com/page/%1) and __more__.

- first item with `code`
- second item
  * nested item
1. ordered one
2. ordered two

> A quoted remark, with a number 42.

```js
const x = %1; // # not a heading
```

)"_s.arg(index);
}

QString yamlChunk(int index)
{
    // The index in the top-level key keeps the joined chunks one mapping without duplicate keys.
    return uR"(service-%1:
  image: "registry.example.com/app:%1.2"
  replicas: 3
  enabled: yes
  ports:
    - 8080
    - "9090"
  env:
    - name: LOG_LEVEL # the level
      value: 'debug'
  resources: {cpu: 0.5, memory: 512}

)"_s.arg(index);
}

} // namespace

QString make(AppMode mode, qsizetype units)
{
    std::mt19937 random(7);
    QString text;
    // The slack leaves room for the chunk that crosses the limit and for the closing bracket,
    // which avoids a late reallocation.
    text.reserve(units + 1024);
    if (mode == AppMode::json)
        text += u"[\n"_s;
    for (int index = 0; text.size() < units; ++index) {
        switch (mode) {
        case AppMode::json:
            // The comma goes before every record but the first, so no trailing comma precedes the
            // closing bracket and the array stays valid JSON.
            text += (index > 0 ? u",\n"_s : QString()) + jsonRecord(random, index);
            break;
        case AppMode::javascript:
        case AppMode::typescript:
            text += javascriptChunk(index);
            break;
        case AppMode::yaml:
            text += yamlChunk(index);
            break;
        // Every mode without a case of its own gets Markdown.
        default:
            text += markdownChunk(index);
            break;
        }
    }
    if (mode == AppMode::json)
        text += u"\n]\n"_s;
    return text;
}

QString blankLines(qsizetype lines)
{
    QString text;
    text.reserve(lines * 2);
    for (qsizetype line = 0; line < lines; ++line)
        text += line % 7 == 0 ? u"  \n"_s : u"\n"_s;
    return text;
}

} // namespace SampleTexts
