// Orders tab: the summary board over the live orders — cards of counts and
// sums, the stage status tables, the day loads of the anchored week, work
// totals and the order types. Read only; values and reps stay hidden while
// the stock tab is hidden on this device.

/** One card: label over figure, the warning style when asked (markup). */
function odsCard(label, figure, warn) {
  return '<div class="card od-card' + (warn ? ' warn' : '') + '"' + (warn ? ' style="border-color:#B45309;color:var(--warnTxt)"' : '') +
    '><small>' + esc(label) + '</small><div class="od-fig"><b><bdi>' + esc(figure) + '</bdi></b></div></div>';
}

/** A row of cards (markup). */
function odsCards(cards) {
  return '<div class="toolbar od-cards" style="flex-wrap:wrap;align-items:stretch">' + cards.join('') + '</div>';
}

/** A small table of [name, figure] pairs under a title; "—" when empty (markup). */
function odsTable(title, pairs) {
  const body = pairs.length ? pairs.map(([k, v]) => '<tr><td>' + esc(k) + '</td><td><bdi>' + esc(v) + '</bdi></td></tr>').join('')
    : '<tr><td colspan="2">—</td></tr>';
  return '<div class="box od-mini"><h4>' + esc(title) + '</h4><table><tbody>' + body + '</tbody></table></div>';
}

/** The summary board view (markup). */
function odSummaryView() {
  const doc = odbDoc();
  const s = OM().summary(doc);
  const values = odShowValues();
  let h = odsCards([odsCard(T('od_count'), s.count), odsCard(T('od_m2sum'), s.m2),
    ...(values ? [odsCard(T('od_valueSum'), s.value)] : [])]);
  h += odsCards([odsCard(T('od_finished'), s.finished), odsCard(T('od_inProgress'), s.inProgress),
    odsCard(T('od_notStarted'), s.notStarted), odsCard(T('od_lateCount'), s.late, s.late > 0)]);
  const active = OM().stagesSorted(doc, false);
  let row = '';
  for (const st of active) {
    const c = s.stages[st.id] || {};
    row += odsTable(TF('od_stageStatusOf', { s: odItemName(st) }),
      ['done', 'doing', 'todo'].map((k) => [OD_SYM[k] + ' ' + odStatusWord(k), c[k] || 0]));
  }
  if (values) {
    row += odsTable(T('od_repsDist'), Object.entries(s.reps).map(([id, n]) =>
      [id ? odItemName(OM().findItem(doc, 'reps', id)) || id : T('od_noRep'), n]));
  }
  h += '<div class="toolbar od-tables" style="flex-wrap:wrap;align-items:flex-start">' + row + '</div>';
  const days = OM().weekDays(doc.settings, odbAnchor());
  const cut = OM().cutStage(doc);
  row = '';
  for (const st of active) {
    if (!bvOwn(s.dayLoad, st.id)) continue;
    const by = s.dayLoad[st.id];
    row += odsTable(T('od_dayLoadM2') + (cut && cut.id === st.id ? '' : ' · ' + odItemName(st)),
      days.map((d) => [odDayLabel(d), by[d] || 0]));
  }
  row += odsTable(T('od_worksSum'), Object.entries(s.works).map(([id, q]) => [odWorkName(id), q]));
  row += odsTable(T('od_typesDist'), Object.entries(s.types).map(([id, n]) =>
    [id ? odItemName(OM().findItem(doc, 'order_types', id)) || id : T('od_noType'), n]));
  return h + '<div class="toolbar od-tables" style="flex-wrap:wrap;align-items:flex-start">' + row + '</div>';
}

ORD_VIEWS.summary = odSummaryView;
