#!/usr/bin/env python3
"""Validates JSON documents against the schemas of docs/schema.

    validate_json.py SCHEMA_DIR NAME FILE...

NAME is a schema's name without .schema.json (kest-export, kest-check,
kest-route). The schemas refer to one another by their $id, so all of them
are loaded. Prints each failure and exits 1 if any document fails; exits 77
when python3-jsonschema is not installed.
"""
import json
import pathlib
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (apt-get install python3-jsonschema)")
    sys.exit(77)


def main():
    schema_dir, name, files = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
    schemas = {}
    for path in sorted(schema_dir.glob("*.schema.json")):
        s = json.loads(path.read_text(encoding="utf-8"))
        jsonschema.Draft202012Validator.check_schema(s)
        schemas[s["$id"]] = s
    schema = json.loads((schema_dir / (name + ".schema.json")).read_text(encoding="utf-8"))
    try:  # jsonschema 4.18 and later
        import referencing
        import referencing.jsonschema
        registry = referencing.Registry().with_resources(
            (i, referencing.jsonschema.DRAFT202012.create_resource(s)) for i, s in schemas.items())
        validator = jsonschema.Draft202012Validator(schema, registry=registry)
    except ImportError:
        validator = jsonschema.Draft202012Validator(
            schema, resolver=jsonschema.RefResolver.from_schema(schema, store=schemas))
    failed = 0
    for f in files:
        doc = json.loads(pathlib.Path(f).read_text(encoding="utf-8"))
        for error in validator.iter_errors(doc):
            failed += 1
            where = "/".join(str(p) for p in error.absolute_path)
            print(f"{f}: at /{where}: {error.message[:300]}")
            if failed > 20:
                sys.exit(1)
    sys.exit(1 if failed else 0)


main()
