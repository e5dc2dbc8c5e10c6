// The announcement's small markdown dialect: inline runs and line-based blocks.

export type InlineNode =
  | { kind: 'text'; text: string }
  | { kind: 'break' }
  | { kind: 'bold'; children: InlineNode[] }
  | { kind: 'italic'; children: InlineNode[] }
  | { kind: 'code'; text: string }
  | { kind: 'link'; href: string; children: InlineNode[] };

export type MarkdownBlock =
  | { kind: 'heading'; level: number; text: string }
  | { kind: 'code'; text: string }
  | { kind: 'unordered'; items: string[] }
  | { kind: 'ordered'; items: string[] }
  | { kind: 'paragraph'; text: string };

const MARKERS = ['**', '*', '`', '['];

function plain(text: string): InlineNode[] {
  const nodes: InlineNode[] = [];
  text.split('\n').forEach((piece, index) => {
    if (index > 0) nodes.push({ kind: 'break' });
    if (piece !== '') nodes.push({ kind: 'text', text: piece });
  });
  return nodes;
}

export function parseInline(source: string): InlineNode[] {
  const nodes: InlineNode[] = [];
  let pos = 0;
  while (pos < source.length) {
    const rest = source.slice(pos);
    if (rest.startsWith('**')) {
      const close = rest.indexOf('**', 2);
      if (close !== -1) {
        nodes.push({ kind: 'bold', children: parseInline(rest.slice(2, close)) });
        pos += close + 2;
        continue;
      }
    }
    if (rest.startsWith('*')) {
      const close = rest.indexOf('*', 1);
      if (close !== -1) {
        nodes.push({ kind: 'italic', children: parseInline(rest.slice(1, close)) });
        pos += close + 1;
        continue;
      }
    }
    if (rest.startsWith('`')) {
      const close = rest.indexOf('`', 1);
      if (close !== -1) {
        nodes.push({ kind: 'code', text: rest.slice(1, close) });
        pos += close + 1;
        continue;
      }
    }
    if (rest.startsWith('[')) {
      const labelEnd = rest.indexOf(']');
      if (labelEnd !== -1 && rest[labelEnd + 1] === '(') {
        const targetEnd = rest.indexOf(')', labelEnd + 2);
        if (targetEnd !== -1) {
          nodes.push({
            kind: 'link',
            href: rest.slice(labelEnd + 2, targetEnd),
            children: parseInline(rest.slice(1, labelEnd)),
          });
          pos += targetEnd + 1;
          continue;
        }
      }
    }
    const next = Math.min(
      ...MARKERS.map((marker) => rest.indexOf(marker, 1)).filter((index) => index !== -1),
    );
    const end = Number.isFinite(next) ? next : rest.length;
    nodes.push(...plain(rest.slice(0, end)));
    pos += end;
  }
  return nodes;
}

const HEADING = /^(#{1,6})\s+(\S.*)$/;
const UNORDERED = /^\s*[-*+]\s+(\S.*)$/;
const ORDERED = /^\s*\d+\.\s+(\S.*)$/;

function listItem(line: string): { kind: 'unordered' | 'ordered'; text: string } | undefined {
  const unordered = UNORDERED.exec(line);
  if (unordered) return { kind: 'unordered', text: unordered[1]! };
  const ordered = ORDERED.exec(line);
  if (ordered) return { kind: 'ordered', text: ordered[1]! };
  return undefined;
}

export function parseMarkdownBlocks(source: string): MarkdownBlock[] {
  const lines = source.replace(/\r\n/g, '\n').split('\n');
  const blocks: MarkdownBlock[] = [];
  let paragraph: string[] = [];
  const endParagraph = () => {
    const text = paragraph.join('\n').trim();
    if (text !== '') blocks.push({ kind: 'paragraph', text });
    paragraph = [];
  };

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    if (line.trim() === '') {
      endParagraph();
      continue;
    }
    if (line.trimStart().startsWith('```')) {
      endParagraph();
      const fence = `${line.slice(0, line.length - line.trimStart().length)}\`\`\``;
      const content: string[] = [];
      i++;
      while (i < lines.length && !lines[i]!.startsWith(fence)) content.push(lines[i++]!);
      blocks.push({ kind: 'code', text: content.join('\n') });
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      endParagraph();
      blocks.push({ kind: 'heading', level: heading[1]!.length, text: heading[2]! });
      continue;
    }
    const item = listItem(line);
    if (item) {
      endParagraph();
      const items = [item.text];
      for (let next = listItem(lines[i + 1] ?? ''); next?.kind === item.kind; next = listItem(lines[i + 1] ?? '')) {
        items.push(next.text);
        i++;
      }
      blocks.push({ kind: item.kind, items });
      continue;
    }
    paragraph.push(line);
  }
  endParagraph();
  return blocks;
}

export function isHttpUrl(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}
