import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { InlineMarkdown } from './Markdown';
import { isHttpUrl, type MarkdownBlock, parseInline, parseMarkdownBlocks } from './markdownParser';

const text = (t: string) => ({ kind: 'text', text: t });

describe('parseInline', () => {
  it.each<[string, string, unknown[]]>([
    ['bold, italic and code runs', 'a **b** *c* `d*e`', [text('a '), { kind: 'bold', children: [text('b')] }, text(' '), { kind: 'italic', children: [text('c')] }, text(' '), { kind: 'code', text: 'd*e' }]],
    ['nested runs inside bold', '**a *b* c**', [{ kind: 'bold', children: [text('a '), { kind: 'italic', children: [text('b')] }, text(' c')] }]],
    ['an unclosed double star: empty italic, then the rest', '**open', [{ kind: 'italic', children: [] }, text('open')]],
    ['a lone star stays text', 'a * b', [text('a '), text('* b')]],
    ['a link with an inline label', '[**Go**](https://x.io/a)', [{ kind: 'link', href: 'https://x.io/a', children: [{ kind: 'bold', children: [text('Go')] }] }]],
    ['a space before the parenthesis keeps it plain', '[a] (b)', [text('[a] (b)')]],
    ['a broken pair before a good link', '[a] b [c](https://x.io)', [text('[a] b '), { kind: 'link', href: 'https://x.io', children: [text('c')] }]],
    ['line breaks become breaks, empty pieces dropped', 'a\n\nb\n', [text('a'), { kind: 'break' }, { kind: 'break' }, text('b'), { kind: 'break' }]],
  ])('%s', (_name, source, expected) => {
    expect(parseInline(source)).toEqual(expected);
  });
});

describe('parseMarkdownBlocks', () => {
  it.each<[string, string, MarkdownBlock[]]>([
    ['headings need a space after the hashes', '# Title\n#tag line\n###### Six', [
      { kind: 'heading', level: 1, text: 'Title' },
      { kind: 'paragraph', text: '#tag line' },
      { kind: 'heading', level: 6, text: 'Six' },
    ]],
    ['consecutive numbered lines form one list', '1. one\n2. two', [{ kind: 'ordered', items: ['one', 'two'] }]],
    ['a blank line between them makes two lists', '1. one\n\n2. two', [
      { kind: 'ordered', items: ['one'] },
      { kind: 'ordered', items: ['two'] },
    ]],
    ['an unordered list stops at another kind of line', '- a\n* b\n+ c\n1. d\ntext', [
      { kind: 'unordered', items: ['a', 'b', 'c'] },
      { kind: 'ordered', items: ['d'] },
      { kind: 'paragraph', text: 'text' },
    ]],
    ['paragraph lines join with LF, CRLF included', 'one\r\ntwo  \r\n\r\nthree', [
      { kind: 'paragraph', text: 'one\ntwo' },
      { kind: 'paragraph', text: 'three' },
    ]],
    ['an indented fence closes only at the same indentation', '  ```js\n  code\n```\n  ```\nafter', [
      { kind: 'code', text: '  code\n```' },
      { kind: 'paragraph', text: 'after' },
    ]],
    ['an unclosed fence runs to the end', 'intro\n```\nx\n\ny', [
      { kind: 'paragraph', text: 'intro' },
      { kind: 'code', text: 'x\n\ny' },
    ]],
    ['blank input gives nothing', ' \n\t\n', []],
  ])('%s', (_name, source, expected) => {
    expect(parseMarkdownBlocks(source)).toEqual(expected);
  });
});

describe('isHttpUrl', () => {
  it.each([
    ['https://pastelo.example/a?b=1', true],
    ['http://localhost:8080', true],
    ['mailto:hi@pastelo.example', false],
    ['javascript:alert(1)', false],
    ['/relative/path', false],
    ['not a url', false],
    ['', false],
  ])('%j is %s', (value, expected) => {
    expect(isHttpUrl(value)).toBe(expected);
  });
});

describe('InlineMarkdown links', () => {
  it('open http(s) targets through the callback and never navigate', () => {
    const onOpenLink = vi.fn();
    render(<InlineMarkdown source="[web](https://pastelo.example) [mail](mailto:a@b.c)" onOpenLink={onOpenLink} />);
    const web = screen.getByText('web');
    expect(fireEvent.click(web)).toBe(false);
    fireEvent.click(screen.getByText('mail'));
    expect(onOpenLink).toHaveBeenCalledTimes(1);
    expect(onOpenLink).toHaveBeenCalledWith('https://pastelo.example');
  });
});
