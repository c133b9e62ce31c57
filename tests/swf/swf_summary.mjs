// Parses an SWF file with the independent swf-parser package and prints a
// plain-text summary of it, one line per item, for the movie writer's tests
// to compare with what they wrote.
//   node swf_summary.mjs <npm prefix holding node_modules> <movie.swf>
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [prefix, file] = process.argv.slice(2);
const parserUrl = pathToFileURL(join(prefix, "node_modules", "swf-parser", "lib", "index.mjs"));
const { parseSwf, swf } = await import(parserUrl.href);

const movie = parseSwf(new Uint8Array(readFileSync(file)));
const h = movie.header;
const rect = (r) => `${r.xMin},${r.xMax},${r.yMin},${r.yMax}`;
const lines = [];
lines.push(`header version=${h.swfVersion} frameSize=${rect(h.frameSize)} ` +
           `frameRate=${h.frameRate.epsilons} frameCount=${h.frameCount}`);
const { TagType, ShapeRecordType } = swf;
for (const tag of movie.tags) {
  const name = TagType[tag.type];
  switch (tag.type) {
    case TagType.SetBackgroundColor: {
      const c = tag.color;
      lines.push(`${name} ${c.r},${c.g},${c.b}`);
      break;
    }
    case TagType.DefineShape: {
      let edges = 0, moves = 0, styles = 0, x = 0, y = 0;
      for (const r of tag.shape.records) {
        if (r.type === ShapeRecordType.Edge) {
          edges++;
          x += r.delta.x;
          y += r.delta.y;
        } else if (r.type === ShapeRecordType.StyleChange) {
          if (r.moveTo) { moves++; x = r.moveTo.x; y = r.moveTo.y; }
          if (r.newStyles) styles++;
        }
      }
      const s = tag.shape.initialStyles;
      lines.push(`${name} id=${tag.id} bounds=${rect(tag.bounds)} fills=${s.fill.length} ` +
                 `lines=${s.line.length} moves=${moves} newStyles=${styles} edges=${edges} end=${x},${y}`);
      break;
    }
    case TagType.PlaceObject:
      lines.push(`${name} depth=${tag.depth} character=${tag.characterId} update=${tag.isUpdate}`);
      break;
    case TagType.RemoveObject:
      lines.push(`${name} depth=${tag.depth}`);
      break;
    case TagType.DoAction:
      lines.push(`${name} bytes=${Buffer.from(tag.actions).toString("hex")}`);
      break;
    default:
      lines.push(name);
  }
}
process.stdout.write(lines.join("\n") + "\n");
