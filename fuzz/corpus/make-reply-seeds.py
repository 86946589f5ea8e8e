#!/usr/bin/python3
"""Writes the seed corpus of the CSV reader, the reply splitting and the spot parsing targets
from the CSV and JSON fixtures in tests/data (cut after 12 KB) and a few hand-made inputs.

Run from anywhere: /usr/bin/python3 fuzz/corpus/make-reply-seeds.py. The spot parsing seeds
are replies behind one byte: low two bits the service (0 ParksnPeaks, 1 POTA, 2 CQGMA), 0x04
the worker's rows."""
import pathlib

here = pathlib.Path(__file__).resolve().parent
data = here.parent.parent / "tests" / "data"
LIMIT = 12 * 1024


def write(folder, name, data_bytes):
    d = here / folder
    d.mkdir(exist_ok=True)
    (d / name).write_bytes(data_bytes[:LIMIT])


# The CSV reader: real layouts, then the cases that must be refused or read whole.
for f in sorted((data / "stats").glob("*.csv")) + [data / "wwff" / "wwff_directory_header_3rows.csv",
                                                   data / "parks" / "all_parks_ext_2021_extract.csv"]:
    write("csv_reader", f.name.replace("(", "").replace(")", ""), f.read_bytes())
csv_cases = {
    "stray-quote.csv": b'a,b\n"stray,c\nd,"e"\nf,g\n',
    "quote-never-closed.csv": b'a,b\r\nc,"open\r\nd,e\r\n',
    "text-after-quote.csv": b'"ab"c,d\ne,f',
    "quoted-line-breaks.csv": b'"two\nlines",x\r\n"three\r\nline\rends",""""\n\n\nlast',
    "invalid-utf8.csv": b'VKFF-0001,\xe9\nVKFF-0002,\xf0\x9f\nVKFF-0003,\x80,\xff\n\xc3"x"\n',
    "bom-cr-only.csv": b'\xef\xbb\xbfid,name\rVKFF-0001,\xc5\x8ctaki\r',
    "separators-only.csv": b',' * 300 + b'\n' + b'"",' * 50 + b'\n',
}
for name, content in csv_cases.items():
    write("csv_reader", name, content)

# The reply splitting: real replies (cut ones are no document: read line by line).
json_files = sorted((data / "parksnpeaks").glob("*.json")) + sorted((data / "pota").glob("*.json")) + \
    sorted((data / "cqgma").glob("*.json")) + [data / "pota-api" / "pota_api_park_K-0064.json"]
for f in json_files:
    write("json_split", f.name, f.read_bytes())
json_cases = {
    "cqgma-many-members.json": b'\xef\xbb\xbf{"a":"x[{\\"]", "b":{"RCD":[1]}, "RCD" : [{"REF":"VKFF-0001"}, 7], "ALL":[{}]}',
    "duplicate-names.json": b'{"a":1,"b":[{"x":1}],"a":[{"y":2}],"b":[]}',
    "separators-in-texts.json": b'[{"id":"1","c":"a},{b"}, {"id":"2","c":"}]["}]',
    "cut-short.json": b'[{"id":"1"},{"id":"2"},{"id":"3',
    "empty-object-lines.json": b'{}\n{}\r\n{}\r{"a":1}\nx\n',
    "numbers.json": b'[{"spotId":1e300},{"spotId":-1e19},{"spotId":"1e300"},{"spotId":2147483648}]',
    "not-json.json": b'<html>\n<body>502 Bad Gateway</body>\n</html>\n',
    "nested.json": b'[[[[{"a":[{"b":{}}]}]]]]',
}
for name, content in json_cases.items():
    write("json_split", name, content)


# The spot parsing: one byte, then a reply whose spots pass the filters at the fuzz clock.
def pnp(time, call, cls, site, wwff="", comments="CQ"):
    return ('{"actTime":"%s","actID":"2153759","actSiteID":"%s","actCallsign":"%s","actMode":"SSB",'
            '"actFreq":"14.310","actClass":"%s","altClass":"","actLocation":"Tomaree National Park",'
            '"altLocation":"","actComments":"%s","actSpoter":"VK2IO","WWFFid":"%s"}'
            % (time, site, call, cls, comments, wwff)).encode()


pnp_reply = b"[" + b",".join([
    pnp("2026-10-05 01:55:00", "VK2EG/P", "WWFF", "VKFF-0490", "VKFF-0490", "CQ &amp; QRV"),
    pnp("2026-10-05 01:50:00", "VK2JDL", "POTA", "VK-1036", "VKFF-1669"),
    pnp("2026-10-05 01:45:00", "ZL1AB", "ZLOTA", "ZLP/AK-0001"),
    pnp("2026-10-05 01:40:00", "VK3SOTA", "SOTA", "VK3/VE-001"),
    pnp("2026-10-05 01:35:00", "VK4BOTA", "BOTA", "B/VK-0123"),
    pnp("2026-10-05 01:58:00", "VK7ZZZ", "WWFF", "VKFF-0001", "VKFF-0001", "\\ud83d\\ude00" * 30),
]) + b"]"
spot_cases = {
    "pnp-inline.bin": b"\x00" + pnp_reply,
    "pnp-worker.bin": b"\x04" + pnp_reply,
    "pnp-cut-short.bin": b"\x00" + pnp_reply[:-40],
    "pota-inline.bin": b"\x01" + (data / "pota" / "pota_spot_activator_vk_built.json").read_bytes(),
    "pota-worker.bin": b"\x05" + (data / "pota" / "pota_spot_activator_vk_built.json").read_bytes(),
    "pota-numbers.bin": b'\x01[{"spotId": 1e300, "activator": "VK3ABC", "frequency": "7144", "mode": "SSB", '
                        b'"reference": "VK-0001", "spotTime": "2026-10-05T01:55:00", "spotter": "VK3SPT", '
                        b'"comments": "", "name": "Alpine"}, {"spotId": -1e19, "activator": "VK3ABD", '
                        b'"frequency": "1e300", "mode": "SSB", "reference": "VK-0002", "spotTime": '
                        b'"2026-10-05T01:56:00", "spotter": "VK3SPT", "comments": "", "name": "Alpine"}]',
    "cqgma.bin": b"\x02" + (data / "cqgma" / "cqgma_spots_wwff_built.json").read_bytes(),
    "pnp-recorded.bin": b"\x00" + (data / "parksnpeaks" / "pnp_spots_vk.json").read_bytes(),
}
for name, content in spot_cases.items():
    write("spot_parsing", name, content)
