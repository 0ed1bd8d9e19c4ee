"""The text tables of the shipped game: content/texts/zh.json and content/texts/en.json.

A text a player reads is keyed by the game's own Chinese text, exactly as the scenes and the code hold it,
so the game's state (scenes, scenarios, recordings, the bot) stays in one language and the window shows it
in the player's. A key may hold "{}" for a part that varies ("任务 {}"). The Chinese table gives each key
its own text; the English table is tools/english.json. Every text of the generated content must be found in
both, whole or through a key with "{}" whose varying parts are numbers, Latin text or keys themselves.
"""
import json
import re
import sys
from pathlib import Path

TOOLS = Path(__file__).resolve().parent

# A shown text is one with a character of Chinese text or full-width punctuation in it; names of entities,
# pictures and clips are ASCII.
HAN = re.compile(r"[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")


def _shown_texts(obj, out):
    if isinstance(obj, dict):
        for v in obj.values():
            _shown_texts(v, out)
    elif isinstance(obj, list):
        for v in obj:
            _shown_texts(v, out)
    elif isinstance(obj, str) and HAN.search(obj):
        out.add(obj)


def _match(text, key, keys):
    """Whether `text` is `key` with each "{}" standing for a number, Latin text or a key."""
    parts = key.split("{}")
    if len(parts) == 1:
        return text == key
    pattern = "^" + "(.+?)".join(re.escape(p) for p in parts) + "$"
    m = re.match(pattern, text, re.S)
    return bool(m) and all(not HAN.search(g) or g in keys for g in m.groups())


def resolves(text, keys):
    return text in keys or any("{}" in k and _match(text, k, keys) for k in keys)


def tables(files):
    """The two tables for the generated `files` (name -> JSON text); exits naming each text with no key."""
    english = json.loads((TOOLS / "english.json").read_text(encoding="utf-8"))["texts"]
    shown = set()
    for name, text in files.items():
        if name.startswith(("scenes/", "templates/")):
            _shown_texts(json.loads(text), shown)
    missing = sorted(t for t in shown if not resolves(t, english))
    if missing:
        sys.exit("tools/english.json has no English for: " + ", ".join(json.dumps(t, ensure_ascii=False)
                                                                       for t in missing))
    keys = sorted(english)

    def out(table):
        return json.dumps({"language": table[0], "texts": {k: table[1](k) for k in keys}}, ensure_ascii=False,
                          indent=1) + "\n"
    return {"texts/zh.json": out(("zh", lambda k: k)), "texts/en.json": out(("en", lambda k: english[k]))}
