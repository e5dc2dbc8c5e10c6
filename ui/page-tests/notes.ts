// Release notes of realistic length for the dialogs, in both languages' mix as the back end sends them.
const NOTES = [
  'Brushes draw smoother on large canvases',
  'New sticker pack: forest friends',
  'Fixed the eraser skipping on fast strokes',
  'Quicker start-up',
  'Colour picker remembers your last colour',
  '画板缩放更流畅，双指捏合也能用了',
  'Stamps can now be rotated and mirrored before you place them on the page',
  'Undo keeps the last fifty steps instead of twenty',
  'The crayon brush leaves a softer, waxier edge',
  '新增“星空”背景和三种纸张纹理',
  'Saving a drawing no longer freezes the window for a moment',
  'Larger buttons in the tool bar for small hands',
  'Fixed colours looking washed out after export',
  'Shapes snap to each other when you drag them close',
];

export const SEVEN_NOTES = NOTES.slice(0, 7);
export const FOURTEEN_NOTES = NOTES;
